// The engine side of the keyboard bridge: the C ABI of libzelkeyboard as a static class with
// C# events.
//
// Native code is handed only static methods marked [MonoPInvokeCallback], through delegates held
// in static fields for the life of the process, so the binding works where scripts are compiled
// ahead of time. Events are raised synchronously on the thread that runs the bridge's main loop;
// a handler that throws never unwinds into native code: the exception goes to
// UnhandledException and the remaining handlers still run.

using System;
using System.Runtime.InteropServices;

namespace Zel.Keyboard
{
    public static class NativeKeyboard
    {
        // The text and selection the user left in the keyboard's input; positions count UTF-16
        // code units, as string indexes do.
        public static event Action<string, int, int> TextEditUpdated;
        public static event Action Shown;
        public static event Action Hidden;
        // Return was pressed in an input whose line type does not take a line break.
        public static event Action Done;
        // Reserved by the bridge's interface: the bridge itself never reports it.
        public static event Action Next;
        // The keyboard went away without the engine asking (the user dismissed it).
        public static event Action Cancelled;
        // The delete (backspace) key.
        public static event Action DeletePressed;
        // The keyboard's height in pixels; 0 once it has gone.
        public static event Action<long> HeightChanged;
        public static event Action<bool> HardwareKeyboardChanged;
        // The range [start, end) of the reported text that an input method is still composing
        // (its marked text), in UTF-16 code units; -1, -1 once the composition ends. Raised before
        // the TextEditUpdated of the same change, and only when the range changes.
        public static event Action<int, int> CompositionChanged;
        // An exception thrown by a handler of one of the events above.
        public static event Action<Exception> UnhandledException;

        // Makes the bridge's controller (a later call replaces it) on the thread that runs the
        // main loop. Events may be subscribed before; updates are not enabled by it.
        public static void Initialize()
        {
            Native.ZELNativeKeyboard_initialize(
                textEditUpdate, keyboardShow, keyboardHide, keyboardDone, keyboardNext,
                keyboardCancel, specialKeyPressed, keyboardHeightChanged, hardwareKeyboardChanged);
            // The composition callback belongs to the controller just made.
            Native.ZELNativeKeyboard_setCompositionCallback(compositionChanged);
        }

        public static void EnableUpdates() { Native.ZELNativeKeyboard_enableUpdates(); }

        public static void DisableUpdates() { Native.ZELNativeKeyboard_disableUpdates(); }

        // A null configuration gives the bridge's defaults.
        public static void Show(string text, int selectionStart, int selectionEnd,
                                KeyboardConfiguration configuration)
        {
            string json = configuration == null ? "{}" : configuration.ToJson();
            Native.ZELNativeKeyboard_showKeyboard(Interop.ToUtf8(text), selectionStart,
                                                  selectionEnd, Interop.ToUtf8(json));
        }

        public static void Hide() { Native.ZELNativeKeyboard_hideKeyboard(); }

        // Focuses the current input again, 0.1 s later.
        public static void Restore() { Native.ZELNativeKeyboard_restoreKeyboard(); }

        // The engine's own change of text and selection; only the newest one posted is applied.
        public static void UpdateTextEdit(string text, int selectionStart, int selectionEnd)
        {
            Native.ZELNativeKeyboard_updateTextEdit(Interop.ToUtf8(text), selectionStart,
                                                    selectionEnd);
        }

        public static void RequestTextEditUpdate()
        {
            Native.ZELNativeKeyboard_requestTextEditUpdate();
        }

        public static void EnableHardwareKeyboardUpdates()
        {
            Native.ZELNativeKeyboard_enableHardwareKeyboardUpdates();
        }

        public static void DisableHardwareKeyboardUpdates()
        {
            Native.ZELNativeKeyboard_disableHardwareKeyboardUpdates();
        }

        // Saves the user name and password typed into the autofill inputs for the domain.
        public static void SaveCredentials(string domain)
        {
            Native.ZELNativeKeyboard_saveCredentials(Interop.ToUtf8(domain));
        }

        public static double PixelsToPoints(double pixels)
        {
            return Native.ZELUtil_pixelToPoints(pixels);
        }

        public static double PointsToPixels(double points)
        {
            return Native.ZELUtil_pointsToPixels(points);
        }

        // The loaded library's version, "MAJOR.MINOR.PATCH".
        public static string Version
        {
            get { return Interop.FromUtf8(Native.ZELNativeKeyboard_version()); }
        }

        // The callbacks: static methods, each kept alive by a static delegate. Each body is
        // guarded whole, the copy of the text included: nothing thrown may unwind into native
        // code.

        [MonoPInvokeCallback(typeof(Native.TextEditUpdateCallback))]
        static void OnTextEditUpdate(IntPtr text, int selectionStart, int selectionEnd)
        {
            try
            {
                string value;
                try
                {
                    value = Interop.FromUtf8(text);
                }
                finally
                {
                    Native.ZELNativeKeyboard_freeString(text);
                }
                Raise(TextEditUpdated,
                      h => ((Action<string, int, int>)h)(value, selectionStart, selectionEnd));
            }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardShow()
        {
            try { Raise(Shown); }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardHide()
        {
            try { Raise(Hidden); }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardDone()
        {
            try { Raise(Done); }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardNext()
        {
            try { Raise(Next); }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardCancel()
        {
            try { Raise(Cancelled); }
            catch (Exception e) { Report(e); }
        }

        // Key code 1 is the delete key, the only one the bridge sends.
        [MonoPInvokeCallback(typeof(Native.SpecialKeyPressedCallback))]
        static void OnSpecialKeyPressed(int keyCode)
        {
            try
            {
                if (keyCode == 1) Raise(DeletePressed);
            }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.KeyboardHeightChangedCallback))]
        static void OnKeyboardHeightChanged(ulong pixels)
        {
            try
            {
                long value = pixels > long.MaxValue ? long.MaxValue : (long)pixels;
                Raise(HeightChanged, h => ((Action<long>)h)(value));
            }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.HardwareKeyboardChangedCallback))]
        static void OnHardwareKeyboardChanged(bool connected)
        {
            try { Raise(HardwareKeyboardChanged, h => ((Action<bool>)h)(connected)); }
            catch (Exception e) { Report(e); }
        }

        [MonoPInvokeCallback(typeof(Native.CompositionChangedCallback))]
        static void OnCompositionChanged(int start, int end)
        {
            try { Raise(CompositionChanged, h => ((Action<int, int>)h)(start, end)); }
            catch (Exception e) { Report(e); }
        }

        static void Raise(Action handlers) { Raise(handlers, h => ((Action)h)()); }

        // Calls every handler in turn, whatever the ones before it threw.
        static void Raise(Delegate handlers, Action<Delegate> call)
        {
            if (handlers == null) return;
            foreach (Delegate handler in handlers.GetInvocationList())
            {
                try { call(handler); }
                catch (Exception e) { Report(e); }
            }
        }

        // An UnhandledException handler that throws as well is dropped, and so is anything else
        // thrown here: this is the last stop before native code.
        static void Report(Exception exception)
        {
            try
            {
                Action<Exception> handlers = UnhandledException;
                if (handlers == null) return;
                foreach (Action<Exception> handler in handlers.GetInvocationList())
                {
                    try { handler(exception); }
                    catch (Exception) { }
                }
            }
            catch (Exception) { }
        }

        static readonly Native.TextEditUpdateCallback textEditUpdate = OnTextEditUpdate;
        static readonly Native.NotifyCallback keyboardShow = OnKeyboardShow;
        static readonly Native.NotifyCallback keyboardHide = OnKeyboardHide;
        static readonly Native.NotifyCallback keyboardDone = OnKeyboardDone;
        static readonly Native.NotifyCallback keyboardNext = OnKeyboardNext;
        static readonly Native.NotifyCallback keyboardCancel = OnKeyboardCancel;
        static readonly Native.SpecialKeyPressedCallback specialKeyPressed = OnSpecialKeyPressed;
        static readonly Native.KeyboardHeightChangedCallback keyboardHeightChanged =
            OnKeyboardHeightChanged;
        static readonly Native.HardwareKeyboardChangedCallback hardwareKeyboardChanged =
            OnHardwareKeyboardChanged;
        static readonly Native.CompositionChangedCallback compositionChanged = OnCompositionChanged;

        // The C ABI of zelkeyboard.h.
        static class Native
        {
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void TextEditUpdateCallback(IntPtr text, int selectionStart,
                                                          int selectionEnd);
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void NotifyCallback();
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void SpecialKeyPressedCallback(int keyCode);
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void KeyboardHeightChangedCallback(ulong pixels);
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void HardwareKeyboardChangedCallback(
                [MarshalAs(UnmanagedType.I1)] bool connected);
            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            internal delegate void CompositionChangedCallback(int start, int end);

            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_initialize(
                TextEditUpdateCallback onTextEditUpdate, NotifyCallback onKeyboardShow,
                NotifyCallback onKeyboardHide, NotifyCallback onKeyboardDone,
                NotifyCallback onKeyboardNext, NotifyCallback onKeyboardCancel,
                SpecialKeyPressedCallback onKeyboardDelete,
                KeyboardHeightChangedCallback onKeyboardHeightChanged,
                HardwareKeyboardChangedCallback onHardwareKeyboardChanged);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_setCompositionCallback(
                CompositionChangedCallback onCompositionChanged);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_enableUpdates();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_disableUpdates();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_showKeyboard(
                byte[] text, int selectionStart, int selectionEnd, byte[] configurationJSON);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_hideKeyboard();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_restoreKeyboard();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_updateTextEdit(
                byte[] text, int selectionStart, int selectionEnd);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_requestTextEditUpdate();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_enableHardwareKeyboardUpdates();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_disableHardwareKeyboardUpdates();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_saveCredentials(byte[] domain);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELNativeKeyboard_freeString(IntPtr text);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr ZELNativeKeyboard_version();
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern double ZELUtil_pixelToPoints(double pixels);
            [DllImport(Interop.Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern double ZELUtil_pointsToPixels(double points);
        }
    }
}
