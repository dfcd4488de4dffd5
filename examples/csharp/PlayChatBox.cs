// Plays a player at the chat box through the simulated world, as a game's test would, and
// prints what the game sees. Exits 0 when the chat went as expected.

using System;
using System.Collections.Generic;
using Zel.Keyboard.Testing;

public static class PlayChatBox
{
    static void Player(string line)
    {
        Simulator.Perform(line);
        Simulator.RunFor(0.2);
    }

    public static int Main()
    {
        Simulator.Reset();
        Game.Start();
        var chat = new ChatBox();
        var sent = new List<string>();
        Action<string> post = line =>
        {
            sent.Add(line);
            Console.WriteLine("sent: " + line);
        };
        chat.Sent += post;

        chat.Tap();
        Simulator.RunFor(1);
        Console.WriteLine("keyboard up: the box moves to " + chat.BottomInPixels + " pixels");
        Player("{\"do\":\"type\",\"text\":\"gg wp \ud83c\udf89\"}");
        Player("{\"do\":\"return\"}");
        Player("{\"do\":\"type\",\"text\":\"rematch\"}");
        Player("{\"do\":\"dismissKeyboard\"}");
        Simulator.RunFor(1);
        Console.WriteLine("keyboard dismissed: the box is back at " + chat.BottomInPixels +
                          " pixels, the draft \"" + chat.Text + "\" kept");
        chat.Tap();
        Simulator.RunFor(1);
        Player("{\"do\":\"type\",\"text\":\"?\"}");
        Player("{\"do\":\"compose\",\"text\":\"hao\"}");
        Console.WriteLine("composing: \"" + chat.Text + "\" underlined from " + chat.MarkedStart +
                          " to " + chat.MarkedEnd);
        bool composed = chat.MarkedStart == 8 && chat.MarkedEnd == 11;
        Player("{\"do\":\"commit\",\"text\":\"\u597d\"}");
        composed = composed && chat.MarkedStart == -1 && chat.Text == "rematch?\u597d";
        Player("{\"do\":\"return\"}");
        chat.Close();
        Simulator.RunFor(1);
        bool closed = chat.Text == "" && chat.BottomInPixels == 0;

        // The match ends: its box goes (the game calls Dispose from its OnDestroy), the lobby's
        // comes. Only the lobby's box hears the keyboard now.
        chat.Dispose();
        var lobby = new ChatBox();
        lobby.Sent += line => post("lobby: " + line);
        lobby.Tap();
        Simulator.RunFor(1);
        Player("{\"do\":\"type\",\"text\":\"hi all\"}");
        Player("{\"do\":\"return\"}");
        bool lobbyOnly = lobby.BottomInPixels > 0 && chat.BottomInPixels == 0;
        Console.WriteLine("lobby: the box moves to " + lobby.BottomInPixels +
                          " pixels, the match's box stays at " + chat.BottomInPixels);
        lobby.Dispose();
        Simulator.RunFor(1);

        bool ok = string.Join("|", sent.ToArray()) ==
                      "gg wp \ud83c\udf89|rematch?\u597d|lobby: hi all" &&
                  composed && closed && lobbyOnly;
        Console.WriteLine(ok ? "the chat went as expected" : "the chat went wrong");
        return ok ? 0 : 1;
    }
}
