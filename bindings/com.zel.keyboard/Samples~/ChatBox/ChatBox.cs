// A game's chat box, as a game script drives the system keyboard through the binding: a tap
// brings the keyboard up on the box's text, the box mirrors what the player types, Send (Return)
// posts the line and clears the box, and the box sits on top of the keyboard.

using System;

namespace Zel.Keyboard.Samples
{
    public sealed class ChatBox : IDisposable
    {
        static readonly KeyboardConfiguration keyboard = new KeyboardConfiguration
        {
            ReturnKeyType = ReturnKeyType.Send,
            Autocorrection = true,
            EmojisAllowed = true,
            CharacterLimit = 80,
        };

        // The keyboard's events are static: a box hears them from its making until Dispose, which
        // the game calls when the box goes away (its OnDestroy). The handlers are the box's own
        // methods, so Dispose can take each one off again.
        public ChatBox()
        {
            Text = "";
            NativeKeyboard.TextEditUpdated += OnTextEdited;
            NativeKeyboard.Done += Send;
            NativeKeyboard.Cancelled += OnCancelled;
            NativeKeyboard.HeightChanged += OnHeightChanged;
            NativeKeyboard.CompositionChanged += OnCompositionChanged;
        }

        public void Dispose()
        {
            NativeKeyboard.TextEditUpdated -= OnTextEdited;
            NativeKeyboard.Done -= Send;
            NativeKeyboard.Cancelled -= OnCancelled;
            NativeKeyboard.HeightChanged -= OnHeightChanged;
            NativeKeyboard.CompositionChanged -= OnCompositionChanged;
            if (Editing) Close();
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

        void OnTextEdited(string text, int selectionStart, int selectionEnd)
        {
            if (!Editing) return;
            Text = text;
            Caret = selectionEnd;
        }

        // The player closed the keyboard themselves: the draft stays for next time.
        void OnCancelled() { Editing = false; }

        void OnHeightChanged(long pixels) { BottomInPixels = pixels; }

        // An input method's provisional text (pinyin, kana) is drawn underlined until committed.
        void OnCompositionChanged(int start, int end)
        {
            MarkedStart = start;
            MarkedEnd = end;
        }

        void Send()
        {
            if (!Editing || Text.Trim().Length == 0) return;
            if (Sent != null) Sent(Text);
            Text = "";
            Caret = 0;
            NativeKeyboard.UpdateTextEdit(Text, 0, 0);
        }
    }

    // The game's start-up: once, on the main thread, before any chat box is tapped (a
    // MonoBehaviour's Start). A handler of the keyboard's events that throws is written to
    // standard error, which the player log keeps; in Unity,
    // NativeKeyboard.UnhandledException += UnityEngine.Debug.LogException; shows it in the
    // Console instead.
    public static class Game
    {
        public static void Start()
        {
            NativeKeyboard.Initialize();
            NativeKeyboard.EnableUpdates();
        }
    }
}
