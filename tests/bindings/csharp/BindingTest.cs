// Drives the C# binding through the simulated world and checks what the game hears. Run under
// Mono's JIT and under its full ahead-of-time mode, where handing native code anything but a
// static method marked as a callback fails. Exits 0 when every check holds.
//
// BindingTest.exe VERSION: the library version the build expects.

using System;
using System.Collections.Generic;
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
        NativeKeyboard.UnhandledException += e => unhandled.Add(e);
    }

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

        // A throwing handler: the others still run, the exception is reported, the bridge goes on.
        Action thrower = () => { throw new InvalidOperationException("handler failed"); };
        NativeKeyboard.Hidden += thrower;
        NativeKeyboard.Hidden += () => heard.Add("after");
        NativeKeyboard.Hide();
        Simulator.RunFor(1);
        NativeKeyboard.Hidden -= thrower;
        Check("throwing handler", unhandled.Count == 1 && unhandled[0].Message == "handler failed",
              unhandled.Count + " exception(s) reported");
        Expect("handlers after the throw", "hidden", "after", "height 0");
        ShowEmpty(null);
        Type("k");
        Expect("bridge goes on", "text k 1 1");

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
