// Drives the C# binding through the simulated world and checks what the game hears. Run under
// Mono's JIT and under its full ahead-of-time mode, where handing native code anything but a
// static method marked as a callback fails. Exits 0 when every check holds.
//
// BindingTest.exe VERSION: the library version the build expects.

using System;
using System.Collections.Generic;
using System.IO;
using Zel.Keyboard;
using Zel.Keyboard.Testing;

public static class BindingTest
{
    static readonly List<string> heard = new List<string>();
    static readonly List<Exception> unhandled = new List<Exception>();
    static int passed, failed;

    static void Check(string step, bool condition, string detail)
    {
        Console.WriteLine((condition ? "ok   " : "FAIL ") + step + ": " + detail);
        if (condition) passed++; else failed++;
    }

    // What was heard since the last call, against what was expected.
    static void Expect(string step, params string[] expected)
    {
        string want = string.Join(" | ", expected);
        string got = string.Join(" | ", heard.ToArray());
        Check(step, want == got,
              want == got ? got : "expected [" + want + "], heard [" + got + "]");
        heard.Clear();
    }

    static void Type(string text)
    {
        Simulator.Perform("{\"do\":\"type\",\"text\":\"" + text + "\"}");
    }

    // Shows the keyboard on an empty text and waits until it is up.
    static void ShowEmpty(KeyboardConfiguration configuration)
    {
        NativeKeyboard.Show("", 0, 0, configuration);
        Simulator.RunFor(1);
        heard.Clear();
    }

    static void Subscribe()
    {
        NativeKeyboard.TextEditUpdated += (text, start, end) =>
            heard.Add("text " + text + " " + start + " " + end);
        NativeKeyboard.Shown += () => heard.Add("shown");
        NativeKeyboard.Hidden += () => heard.Add("hidden");
        NativeKeyboard.Done += () => heard.Add("done");
        NativeKeyboard.Next += () => heard.Add("next");
        NativeKeyboard.Cancelled += () => heard.Add("cancel");
        NativeKeyboard.DeletePressed += () => heard.Add("delete");
        NativeKeyboard.HeightChanged += pixels => heard.Add("height " + pixels);
        NativeKeyboard.HardwareKeyboardChanged += connected => heard.Add("hardware " + connected);
        NativeKeyboard.CompositionChanged += (start, end) =>
            heard.Add("composition " + start + " " + end);
        NativeKeyboard.UnhandledException += Collect;
    }

    static void Collect(Exception exception) { unhandled.Add(exception); }

    static CharacterCondition InRange(char low, char high)
    {
        return new CharacterCondition { Operator = ConditionOperator.CharacterInRange,
                                        IntValue1 = low, IntValue2 = high };
    }

    static KeyboardConfiguration Custom(CharacterValidator validator)
    {
        return new KeyboardConfiguration
        {
            CharacterValidation = CharacterValidation.CustomValidator,
            CharacterValidator = validator,
        };
    }

    static void Configurations()
    {
        Check("empty configuration", new KeyboardConfiguration().ToJson() == "{}",
              new KeyboardConfiguration().ToJson());
        var pin = new KeyboardConfiguration
        {
            KeyboardType = KeyboardType.NumberPad,
            CharacterValidation = CharacterValidation.Integer,
            LineType = LineType.MultiLineNewLine,
            AutofillType = AutofillType.OneTimeCode,
            Secure = true,
            HasNext = false,
            CharacterLimit = 6,
        };
        string want = "{\"keyboardType\":4,\"characterValidation\":1,\"lineType\":2," +
                      "\"autofillType\":4,\"secure\":true,\"hasNext\":false,\"characterLimit\":6}";
        Check("typed configuration", pin.ToJson() == want, pin.ToJson());
        var control = new CharacterValidator { Rules = { new CharacterRule { Conditions = {
            new CharacterCondition { StringValue = "\u0001" } } } } };
        Check("control characters escaped",
              control.ToJson().Contains("\"conditionStringValue\":\"\\u0001\""), control.ToJson());
    }

    // Hides the keyboard and forgets what was heard on the way.
    static void HideAll()
    {
        NativeKeyboard.Hide();
        Simulator.RunFor(1);
        heard.Clear();
        unhandled.Clear();
    }

    // The requests that only steer the bridge, each from a keyboard put away: what the game
    // hears after the setting up, the call and a second.
    static void Requests()
    {
        var cases = new[]
        {
            // The input is lent the focus for a few seconds, without a shown or hidden.
            new { Name = "text edit update requested while hidden",
                  Setup = (Action)(() => { ShowEmpty(null); NativeKeyboard.Hide();
                                           Simulator.RunFor(1); }),
                  Call = (Action)(() => { NativeKeyboard.RequestTextEditUpdate();
                                          Simulator.RunFor(1); Type("r");
                                          Simulator.RunFor(3); }),
                  Expected = new[] { "text r 1 1" } },
            new { Name = "show with updates disabled",
                  Setup = (Action)(() => { NativeKeyboard.DisableUpdates();
                                           Simulator.RunFor(1); }),
                  Call = (Action)(() => NativeKeyboard.Show("", 0, 0, null)),
                  Expected = new string[0] },
            new { Name = "updates enabled again",
                  Setup = (Action)(() => { NativeKeyboard.DisableUpdates();
                                           Simulator.RunFor(1);
                                           NativeKeyboard.Show("", 0, 0, null);
                                           Simulator.RunFor(1); }),
                  Call = (Action)(() => NativeKeyboard.EnableUpdates()),
                  Expected = new[] { "shown", "height 1008" } },
            new { Name = "restore after the user dismissed",
                  Setup = (Action)(() => { ShowEmpty(null);
                                           Simulator.Perform("{\"do\":\"dismissKeyboard\"}");
                                           Simulator.RunFor(1); }),
                  Call = (Action)(() => NativeKeyboard.Restore()),
                  Expected = new[] { "shown", "height 1008" } },
        };
        foreach (var c in cases)
        {
            HideAll();
            c.Setup();
            heard.Clear();
            c.Call();
            Simulator.RunFor(1);
            Expect(c.Name, c.Expected);
            NativeKeyboard.EnableUpdates();
        }
    }

    // A handler that throws, of each shape: the exception is reported once, the handlers after it
    // still run, and the bridge goes on once it is gone.
    static void ThrowingHandlers()
    {
        Action<string, int, int> textThrower = (text, start, end) =>
        {
            throw new InvalidOperationException("text handler failed");
        };
        Action<string, int, int> textAfter = (text, start, end) => heard.Add("after " + text);
        Action<long> heightThrower = pixels =>
        {
            throw new InvalidOperationException("height handler failed");
        };
        Action<long> heightAfter = pixels => heard.Add("after " + pixels);
        Action hiddenThrower = () => { throw new InvalidOperationException("hidden handler failed"); };
        Action hiddenAfter = () => heard.Add("after");
        Action shownThrower = () => { throw new InvalidOperationException("shown handler failed"); };
        Action<Exception> reportThrower = e => { throw new InvalidOperationException("reporter failed"); };
        Action<Exception> reportAfter = e => heard.Add("reported " + e.Message);
        var cases = new[]
        {
            new { Thrown = "text handler failed",
                  Attach = (Action<bool>)(on =>
                  {
                      if (on) { NativeKeyboard.TextEditUpdated += textThrower;
                                NativeKeyboard.TextEditUpdated += textAfter; }
                      else { NativeKeyboard.TextEditUpdated -= textThrower;
                             NativeKeyboard.TextEditUpdated -= textAfter; }
                  }),
                  Trigger = (Action)(() => { ShowEmpty(null); Type("k"); }),
                  Expected = new[] { "text k 1 1", "after k" } },
            new { Thrown = "height handler failed",
                  Attach = (Action<bool>)(on =>
                  {
                      if (on) { NativeKeyboard.HeightChanged += heightThrower;
                                NativeKeyboard.HeightChanged += heightAfter; }
                      else { NativeKeyboard.HeightChanged -= heightThrower;
                             NativeKeyboard.HeightChanged -= heightAfter; }
                  }),
                  Trigger = (Action)(() => { NativeKeyboard.Show("", 0, 0, null);
                                             Simulator.RunFor(1); }),
                  Expected = new[] { "shown", "height 1008", "after 1008" } },
            new { Thrown = "hidden handler failed",
                  Attach = (Action<bool>)(on =>
                  {
                      if (on) { NativeKeyboard.Hidden += hiddenThrower;
                                NativeKeyboard.Hidden += hiddenAfter; }
                      else { NativeKeyboard.Hidden -= hiddenThrower;
                             NativeKeyboard.Hidden -= hiddenAfter; }
                  }),
                  Trigger = (Action)(() => { ShowEmpty(null); NativeKeyboard.Hide();
                                             Simulator.RunFor(1); }),
                  Expected = new[] { "hidden", "after", "height 0" } },
            // The exception reaches the reporters after the one that throws as well.
            new { Thrown = "shown handler failed",
                  Attach = (Action<bool>)(on =>
                  {
                      if (on) { NativeKeyboard.Shown += shownThrower;
                                NativeKeyboard.UnhandledException += reportThrower;
                                NativeKeyboard.UnhandledException += reportAfter; }
                      else { NativeKeyboard.Shown -= shownThrower;
                             NativeKeyboard.UnhandledException -= reportThrower;
                             NativeKeyboard.UnhandledException -= reportAfter; }
                  }),
                  Trigger = (Action)(() => { NativeKeyboard.Show("", 0, 0, null);
                                             Simulator.RunFor(1); }),
                  Expected = new[] { "shown", "reported shown handler failed", "height 1008" } },
        };
        foreach (var c in cases)
        {
            HideAll();
            c.Attach(true);
            c.Trigger();
            c.Attach(false);
            Check("reported: " + c.Thrown,
                  unhandled.Count == 1 && unhandled[0].Message == c.Thrown,
                  unhandled.Count + " exception(s) reported");
            Expect("heard despite: " + c.Thrown, c.Expected);
            ShowEmpty(null);
            Type("g");
            Expect("bridge goes on after: " + c.Thrown, "text g 1 1");
        }
    }

    // Where nothing handles UnhandledException, a handler's exception is written to standard
    // error with the event's name and the stack trace; so is one thrown by a handler of
    // UnhandledException itself.
    static void ExceptionsOnStandardError()
    {
        Action shownThrower = () =>
        {
            throw new InvalidOperationException("shown handler failed");
        };
        Action<Exception> reportThrower = e =>
        {
            throw new InvalidOperationException("reporter failed");
        };
        var cases = new[]
        {
            new { Reporter = (Action<Exception>)null,
                  Written = "Zel.Keyboard: a handler of NativeKeyboard.Shown threw " +
                            "System.InvalidOperationException: shown handler failed" },
            new { Reporter = reportThrower,
                  Written = "Zel.Keyboard: a handler of NativeKeyboard.UnhandledException threw " +
                            "System.InvalidOperationException: reporter failed" },
        };
        foreach (var c in cases)
        {
            HideAll();
            NativeKeyboard.UnhandledException -= Collect;
            NativeKeyboard.UnhandledException += c.Reporter;
            NativeKeyboard.Shown += shownThrower;
            var error = new StringWriter();
            TextWriter standardError = Console.Error;
            Console.SetError(error);
            NativeKeyboard.Show("", 0, 0, null);
            Simulator.RunFor(1);
            Console.SetError(standardError);
            NativeKeyboard.Shown -= shownThrower;
            NativeKeyboard.UnhandledException -= c.Reporter;
            NativeKeyboard.UnhandledException += Collect;
            string written = error.ToString();
            string[] lines = written.Split('\n');
            Check("on standard error: " + c.Written,
                  lines.Length > 2 && lines[0] == c.Written &&
                      lines[1].TrimStart().StartsWith("at ", StringComparison.Ordinal),
                  written);
            Expect("heard despite: " + c.Written, "shown", "height 1008");
        }
    }

    public static int Main(string[] args)
    {
        // First, so that libzelsim is loaded before libzelkeyboard, as by a host that resets the
        // world before it initialises the bridge.
        Simulator.Reset();
        Check("version", args.Length == 1 && NativeKeyboard.Version == args[0],
              "the library says " + NativeKeyboard.Version);
        // 489 pixels an inch at scale 3: the two conversions are not each other's inverse.
        Check("points and pixels", NativeKeyboard.PointsToPixels(72) == 163 &&
              NativeKeyboard.PixelsToPoints(1467) == 72,
              "72 points are 163 pixels on a phone, 1467 pixels are 72 points");
        Configurations();

        Subscribe();
        NativeKeyboard.Initialize();
        NativeKeyboard.Show("", 0, 0, null);
        Simulator.RunFor(1);
        Expect("initialize leaves updates off");

        NativeKeyboard.EnableUpdates();
        Simulator.RunFor(1);
        Expect("shown", "shown", "height 1008");

        // Non-ASCII and emoji both ways; positions in UTF-16 code units.
        ShowEmpty(new KeyboardConfiguration { EmojisAllowed = true });
        Type("\u00e9\ud83d\ude00");
        Expect("typed text", "text \u00e9 1 1", "text \u00e9\ud83d\ude00 3 3");
        NativeKeyboard.UpdateTextEdit("\u65e5\u672c\ud83c\udf63", 4, 4);
        Simulator.RunFor(0.2);
        Type("!");
        Expect("engine text", "text \u65e5\u672c\ud83c\udf63! 5 5");
        ShowEmpty(null);
        Type("a\ud83d\ude00");
        Expect("emoji filtered by default", "text a 1 1");

        Simulator.Perform("{\"do\":\"delete\"}");
        Expect("delete", "text  0 0", "delete");

        Simulator.Perform("{\"do\":\"compose\",\"text\":\"ni\"}");
        Simulator.Perform("{\"do\":\"commit\",\"text\":\"\u4f60\"}");
        Expect("composition", "composition 0 2", "text ni 2 2", "composition -1 -1",
               "text \u4f60 1 1");

        ShowEmpty(new KeyboardConfiguration { HasNext = true });
        Simulator.Perform("{\"do\":\"return\"}");
        Expect("return is done, never next", "done");

        Simulator.Perform("{\"do\":\"dismissKeyboard\"}");
        Simulator.RunFor(0.5);
        Expect("dismissed by the user", "cancel", "height 0");

        NativeKeyboard.Show("x", 1, 1, null);
        Simulator.RunFor(1);
        NativeKeyboard.Hide();
        Simulator.RunFor(1);
        Expect("hidden", "shown", "height 1008", "hidden", "height 0");

        // Smart quotes by default, off at the configuration's word, and on at its word even
        // where a validation would turn them off.
        var smart = new[]
        {
            new { Configuration = new KeyboardConfiguration(), Typed = "\u201c" },
            new { Configuration = new KeyboardConfiguration { SmartPunctuation = false },
                  Typed = "\"" },
            new { Configuration = new KeyboardConfiguration
                      { CharacterValidation = CharacterValidation.Sentence, SmartPunctuation = true },
                  Typed = "\u201c" },
        };
        foreach (var c in smart)
        {
            ShowEmpty(c.Configuration);
            Type("\\\"");
            Expect("smart punctuation " + c.Configuration.ToJson(), "text " + c.Typed + " 1 1");
        }

        // Names of every script only at the configuration's word.
        ShowEmpty(new KeyboardConfiguration { CharacterValidation = CharacterValidation.Name });
        Type("jos\u00e9");
        Expect("ASCII letters", "text J 1 1", "text Jo 2 2", "text Jos 3 3", "text Jos 3 3");
        ShowEmpty(new KeyboardConfiguration
                      { CharacterValidation = CharacterValidation.Name, UnicodeLetters = true });
        Type("jos\u00e9");
        Expect("letters of every script", "text J 1 1", "text Jo 2 2", "text Jos 3 3",
               "text Jos\u00e9 4 4");

        ShowEmpty(new KeyboardConfiguration { CharacterLimit = 3 });
        Type("abcde");
        Expect("character limit", "text a 1 1", "text ab 2 2", "text abc 3 3");

        ShowEmpty(new KeyboardConfiguration { CharacterValidation = CharacterValidation.Integer });
        Type("1a2");
        Expect("integer validation", "text 1 1 1", "text 1 1 1", "text 12 2 2");

        // Letters made upper case, digits kept, everything else refused. The whole text is
        // validated after each keystroke, so upper case must pass as well.
        var code = new CharacterValidator
        {
            Rules =
            {
                new CharacterRule { Conditions = { InRange('A', 'Z') } },
                new CharacterRule { Action = CharacterAction.ToUpperCase,
                                    Conditions = { InRange('a', 'z') } },
                new CharacterRule { Conditions = { new CharacterCondition {
                    Operator = ConditionOperator.CharacterInString,
                    StringValue = "0123456789" } } },
            },
            OtherCharacterAction = CharacterAction.Reject,
        };
        ShowEmpty(Custom(code));
        Type("a1-");
        Expect("custom validator", "text A 1 1", "text A1 2 2", "text A1 2 2");

        // Quotes and backslashes survive the validator document inside the configuration.
        ShowEmpty(Custom(new CharacterValidator
        {
            Rules = { new CharacterRule { Conditions = { new CharacterCondition {
                Operator = ConditionOperator.CharacterInString, StringValue = "\"\\" } } } },
            OtherCharacterAction = CharacterAction.Reject,
        }));
        Type("a\\\"\\\\");
        Expect("validator text escaped", "text  0 0", "text \" 1 1", "text \"\\ 2 2");

        NativeKeyboard.Hide();
        Simulator.RunFor(1);
        heard.Clear();
        NativeKeyboard.EnableHardwareKeyboardUpdates();
        Simulator.Perform("{\"do\":\"attachHardwareKeyboard\"}");
        Simulator.RunFor(3.5);
        Simulator.Perform("{\"do\":\"detachHardwareKeyboard\"}");
        Simulator.RunFor(3.5);
        NativeKeyboard.DisableHardwareKeyboardUpdates();
        Expect("hardware keyboard", "hardware True", "hardware False");

        ShowEmpty(new KeyboardConfiguration { AutofillType = AutofillType.Username });
        Type("ada");
        ShowEmpty(new KeyboardConfiguration { AutofillType = AutofillType.Password,
                                              Secure = true });
        Type("pa55word");
        NativeKeyboard.SaveCredentials("example.com");
        Simulator.RunFor(0.5);
        string account;
        int passwordLength;
        bool stored =
            Simulator.FindStoredCredential("example.com", out account, out passwordLength);
        Check("credentials", stored && account == "ada" && passwordLength == 8,
              stored ? account + ", a password of " + passwordLength : "nothing stored");
        heard.Clear();

        Requests();
        ThrowingHandlers();
        ExceptionsOnStandardError();

        NativeKeyboard.Hide();
        Simulator.RunFor(1);
        heard.Clear();
        bool acted = Simulator.Perform("{\"do\":\"type\",\"text\":\"x\"}");
        Check("a line with nothing to act on", !acted && Simulator.LastWarning != null &&
              Simulator.LastWarning.Contains("no input has the focus") && heard.Count == 0,
              acted ? "it acted" : Simulator.LastWarning);
        Check("a line that acts", Simulator.Perform("{\"do\":\"wait\"}") &&
              Simulator.LastWarning == null, Simulator.LastWarning);

        try
        {
            Simulator.Perform("{\"do\":\"jump\"}");
            Check("refused line", false, "no exception");
        }
        catch (ArgumentException e)
        {
            Check("refused line", e.Message.Contains("jump"), e.Message);
        }

        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
