// Plays a player at the chat box through the simulated world, as a game's play-mode test does:
// the simulator stands in for the player and the device, and its virtual clock for the frames, so
// each test runs at once and the same way every time.

using System.Collections.Generic;
using NUnit.Framework;
using Zel.Keyboard.Testing;

namespace Zel.Keyboard.Samples.Tests
{
    [TestFixture]
    public class ChatBoxTest
    {
        ChatBox chat;
        List<string> sent;

        [SetUp]
        public void StartTheGame()
        {
            if (!Simulator.IsSupported)
                Assert.Ignore("the simulator needs the headless libraries of the Linux Editor");
            Simulator.Reset();
            Game.Start();
            chat = OpenBox();
            sent = new List<string>();
            chat.Sent += sent.Add;
        }

        [TearDown]
        public void EndTheGame()
        {
            if (chat != null) chat.Dispose();
            chat = null;
        }

        static ChatBox OpenBox()
        {
            var box = new ChatBox();
            box.Tap();
            Simulator.RunFor(1);
            return box;
        }

        // One thing the player does, and the fifth of a second it takes.
        static void Player(string line)
        {
            Simulator.Perform(line);
            Simulator.RunFor(0.2);
        }

        static void Type(string text) { Player("{\"do\":\"type\",\"text\":\"" + text + "\"}"); }

        [Test]
        public void ALineIsSentOnReturnAndTheBoxSitsOnTheKeyboard()
        {
            Assert.AreEqual(1008, chat.BottomInPixels);
            Type("gg wp \ud83c\udf89");
            Player("{\"do\":\"return\"}");
            CollectionAssert.AreEqual(new[] { "gg wp \ud83c\udf89" }, sent);
            Assert.AreEqual("", chat.Text);
            Assert.IsTrue(chat.Editing);
        }

        [Test]
        public void TheDraftStaysWhenThePlayerDismissesTheKeyboard()
        {
            Type("rematch");
            Player("{\"do\":\"dismissKeyboard\"}");
            Simulator.RunFor(1);
            Assert.IsFalse(chat.Editing);
            Assert.AreEqual(0, chat.BottomInPixels);
            Assert.AreEqual("rematch", chat.Text);

            chat.Tap();
            Simulator.RunFor(1);
            Type("?");
            Player("{\"do\":\"return\"}");
            CollectionAssert.AreEqual(new[] { "rematch?" }, sent);
        }

        [Test]
        public void ACompositionIsMarkedUntilCommitted()
        {
            Type("rematch?");
            Player("{\"do\":\"compose\",\"text\":\"hao\"}");
            Assert.AreEqual("rematch?hao", chat.Text);
            Assert.AreEqual(new[] { 8, 11 }, new[] { chat.MarkedStart, chat.MarkedEnd });
            Player("{\"do\":\"commit\",\"text\":\"\u597d\"}");
            Assert.AreEqual(new[] { -1, -1 }, new[] { chat.MarkedStart, chat.MarkedEnd });
            Player("{\"do\":\"return\"}");
            CollectionAssert.AreEqual(new[] { "rematch?\u597d" }, sent);
        }

        [Test]
        public void ABoxGoneHearsNothing()
        {
            chat.Close();
            Simulator.RunFor(1);
            Assert.AreEqual(0, chat.BottomInPixels);
            chat.Dispose();

            var lobby = OpenBox();
            var lobbySent = new List<string>();
            lobby.Sent += lobbySent.Add;
            Type("hi all");
            Player("{\"do\":\"return\"}");
            lobby.Dispose();
            CollectionAssert.AreEqual(new[] { "hi all" }, lobbySent);
            CollectionAssert.IsEmpty(sent);
            Assert.AreEqual(0, chat.BottomInPixels);
            Assert.AreEqual("", chat.Text);
        }
    }
}
