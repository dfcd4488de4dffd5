// A play-mode test of a keyboard session, in the manner of the Unity Test Framework: the
// simulator resets the world, plays the player and runs the virtual clock, and the test checks
// what the game heard. Start a game's own tests from here.

using System;
using System.Collections.Generic;
using NUnit.Framework;
using Zel.Keyboard.Testing;

namespace Zel.Keyboard.Tests
{
    [TestFixture]
    public class KeyboardSessionTest
    {
        readonly List<string> heard = new List<string>();
        Action<string, int, int> onText;
        Action onShown, onHidden, onDone, onCancelled, onDelete;
        Action<long> onHeight;
        Action<int, int> onComposition;

        [SetUp]
        public void StartASession()
        {
            if (!Simulator.IsSupported)
                Assert.Ignore("the simulator needs the headless libraries of the Linux Editor");
            // The world first, then the bridge on it.
            Simulator.Reset();
            heard.Clear();
            onText = (text, start, end) => heard.Add("text " + text + " " + start + " " + end);
            onShown = () => heard.Add("shown");
            onHidden = () => heard.Add("hidden");
            onDone = () => heard.Add("done");
            onCancelled = () => heard.Add("cancel");
            onDelete = () => heard.Add("delete");
            onHeight = pixels => heard.Add("height " + pixels);
            onComposition = (start, end) => heard.Add("composition " + start + " " + end);
            Subscribe(true);
            NativeKeyboard.Initialize();
            NativeKeyboard.EnableUpdates();
        }

        [TearDown]
        public void EndTheSession() { Subscribe(false); }

        // The events are static: what a test adds, it takes off again.
        void Subscribe(bool on)
        {
            if (onText == null) return;
            if (on)
            {
                NativeKeyboard.TextEditUpdated += onText;
                NativeKeyboard.Shown += onShown;
                NativeKeyboard.Hidden += onHidden;
                NativeKeyboard.Done += onDone;
                NativeKeyboard.Cancelled += onCancelled;
                NativeKeyboard.DeletePressed += onDelete;
                NativeKeyboard.HeightChanged += onHeight;
                NativeKeyboard.CompositionChanged += onComposition;
                return;
            }
            NativeKeyboard.TextEditUpdated -= onText;
            NativeKeyboard.Shown -= onShown;
            NativeKeyboard.Hidden -= onHidden;
            NativeKeyboard.Done -= onDone;
            NativeKeyboard.Cancelled -= onCancelled;
            NativeKeyboard.DeletePressed -= onDelete;
            NativeKeyboard.HeightChanged -= onHeight;
            NativeKeyboard.CompositionChanged -= onComposition;
        }

        // What the game heard since the last look.
        string[] Heard()
        {
            string[] lines = heard.ToArray();
            heard.Clear();
            return lines;
        }

        void ShowAndWait(string text, KeyboardConfiguration configuration)
        {
            NativeKeyboard.Show(text, text.Length, text.Length, configuration);
            Simulator.RunFor(1);
        }

        static void Type(string text)
        {
            Simulator.Perform("{\"do\":\"type\",\"text\":\"" + text + "\"}");
        }

        [Test]
        public void TheKeyboardComesUpTakesTextAndReportsReturn()
        {
            ShowAndWait("", new KeyboardConfiguration { ReturnKeyType = ReturnKeyType.Send });
            CollectionAssert.AreEqual(new[] { "shown", "height 1008" }, Heard());
            Type("hi");
            Simulator.Perform("{\"do\":\"delete\"}");
            Simulator.Perform("{\"do\":\"return\"}");
            CollectionAssert.AreEqual(new[] { "text h 1 1", "text hi 2 2", "text h 1 1", "delete",
                                              "done" },
                                      Heard());
            NativeKeyboard.Hide();
            Simulator.RunFor(1);
            CollectionAssert.AreEqual(new[] { "hidden", "height 0" }, Heard());
        }

        [Test]
        public void ACompositionIsReportedBeforeItsText()
        {
            ShowAndWait("ok ", null);
            Heard();
            Simulator.Perform("{\"do\":\"compose\",\"text\":\"ni\"}");
            Simulator.Perform("{\"do\":\"commit\",\"text\":\"\u4f60\"}");
            CollectionAssert.AreEqual(new[] { "composition 3 5", "text ok ni 5 5",
                                              "composition -1 -1", "text ok \u4f60 4 4" },
                                      Heard());
        }

        [Test]
        public void ThePlayerDismissingTheKeyboardIsACancel()
        {
            ShowAndWait("draft", null);
            Heard();
            Simulator.Perform("{\"do\":\"dismissKeyboard\"}");
            Simulator.RunFor(1);
            CollectionAssert.AreEqual(new[] { "cancel", "height 0" }, Heard());
        }

        // What a field keeps of what the player types, by its configuration. (A table in one
        // test rather than [TestCase]s: NUnit 2.6 cannot read those in Mono's full AOT mode.)
        [Test]
        public void AFieldKeepsWhatItsConfigurationAllows()
        {
            var cases = new[]
            {
                new { Validation = CharacterValidation.Integer, Limit = 0, Typed = "1a2",
                      Kept = "12" },
                new { Validation = CharacterValidation.Decimal, Limit = 0, Typed = "1.5.0",
                      Kept = "1.50" },
                new { Validation = CharacterValidation.Alphanumeric, Limit = 0, Typed = "a-b c",
                      Kept = "abc" },
                new { Validation = CharacterValidation.None, Limit = 3, Typed = "abcde",
                      Kept = "abc" },
            };
            var wrong = new List<string>();
            foreach (var c in cases)
            {
                ShowAndWait("", new KeyboardConfiguration { CharacterValidation = c.Validation,
                                                            CharacterLimit = c.Limit });
                Heard();
                Type(c.Typed);
                string[] lines = Heard();
                string want = "text " + c.Kept + " " + c.Kept.Length + " " + c.Kept.Length;
                string got = lines.Length == 0 ? "nothing" : lines[lines.Length - 1];
                if (got != want)
                    wrong.Add(c.Validation + ", limit " + c.Limit + ", " + c.Typed + ": " + got);
            }
            CollectionAssert.IsEmpty(wrong);
        }
    }
}
