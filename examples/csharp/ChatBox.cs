// A game's chat box, as a game script drives the system keyboard through the binding: a tap
// brings the keyboard up on the box's text, the box mirrors what the player types, Send (Return)
// posts the line and clears the box, and the box sits on top of the keyboard.

using System;
using Zel.Keyboard;

public sealed class ChatBox
{
    static readonly KeyboardConfiguration keyboard = new KeyboardConfiguration
    {
        ReturnKeyType = ReturnKeyType.Send,
        Autocorrection = true,
        EmojisAllowed = true,
        CharacterLimit = 80,
    };

    public ChatBox()
    {
        Text = "";
        NativeKeyboard.TextEditUpdated += (text, selectionStart, selectionEnd) =>
        {
            if (!Editing) return;
            Text = text;
            Caret = selectionEnd;
        };
        NativeKeyboard.Done += Send;
        // The player closed the keyboard themselves: the draft stays for next time.
        NativeKeyboard.Cancelled += () => Editing = false;
        NativeKeyboard.HeightChanged += pixels => BottomInPixels = pixels;
        // An input method's provisional text (pinyin, kana) is drawn underlined until committed.
        NativeKeyboard.CompositionChanged += (start, end) =>
        {
            MarkedStart = start;
            MarkedEnd = end;
        };
    }

    public string Text { get; private set; }
    public int Caret { get; private set; }
    public bool Editing { get; private set; }
    // Where the box's bottom edge goes: on top of the keyboard, or 0 without one.
    public long BottomInPixels { get; private set; }
    // The part of Text an input method is still composing, in UTF-16 units; -1, -1 for none.
    public int MarkedStart { get; private set; } = -1;
    public int MarkedEnd { get; private set; } = -1;

    public event Action<string> Sent;

    public void Tap()
    {
        Editing = true;
        NativeKeyboard.Show(Text, Caret, Caret, keyboard);
    }

    public void Close()
    {
        Editing = false;
        NativeKeyboard.Hide();
    }

    void Send()
    {
        if (Text.Trim().Length == 0) return;
        if (Sent != null) Sent(Text);
        Text = "";
        Caret = 0;
        NativeKeyboard.UpdateTextEdit(Text, 0, 0);
    }
}

// The game's start-up: once, on the main thread, before any chat box is tapped.
public static class Game
{
    public static void Start()
    {
        NativeKeyboard.UnhandledException += e => Console.Error.WriteLine("chat box: " + e);
        NativeKeyboard.Initialize();
        NativeKeyboard.EnableUpdates();
    }
}
