// The engine side of the keyboard bridge: the C ABI of libzelkeyboard as a static class with
// C# events.
//
// Native code is handed only static methods marked [MonoPInvokeCallback], through delegates held
// in static fields for the life of the process, so the binding works where scripts are compiled
// ahead of time. Events are raised synchronously on the thread that runs the bridge's main loop;
// a handler that throws never unwinds into native code: the exception goes to
// UnhandledException, or to standard error without a handler there, and the remaining handlers
// still run.
//
// Where the native library cannot be loaded, IsSupported is false and every other member does
// nothing: the first call says so once, the same way, and no event is ever raised.

using System;
using System.Runtime.InteropServices;
using System.Threading;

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
        // The keyboard went away without the engine asking: the user dismissed it, or a hardware
        // keyboard was attached while it was up.
        public static event Action Cancelled;
        // The delete (backspace) key.
        public static event Action DeletePressed;
        // The keyboard's height in pixels; 0 once it has gone (in an autofill input, only once
        // the engine hides it).
        public static event Action<long> HeightChanged;
        public static event Action<bool> HardwareKeyboardChanged;
        // The range [start, end) of the reported text that an input method is still composing
        // (its marked text), in UTF-16 code units; -1, -1 once the composition ends. Raised before
        // the TextEditUpdated of the same change, and only when the range changes.
        public static event Action<int, int> CompositionChanged;
        // An exception thrown by a handler of one of the events above, and the
        // NotSupportedException that the first call reports where the native library cannot be
        // loaded. Without a handler here each is written to standard error, a handler's with the
        // event's name and the stack trace.
        public static event Action<Exception> UnhandledException;

        // Whether the native library is loaded and offers every function the binding calls. It is
        // looked up on first use and is the one member that never reports anything.
        public static bool IsSupported
        {
            get { return Library.Failure == null; }
        }

        // Makes the bridge's controller (a later call replaces it) on the thread that runs the
        // main loop. Events may be subscribed before; updates are not enabled by it.
        public static void Initialize()
        {
            Library.Call(() =>
            {
                Native.ZELNativeKeyboard_initialize(textEditUpdate, keyboardShow, keyboardHide,
                                                    keyboardDone, keyboardNext, keyboardCancel,
                                                    specialKeyPressed, keyboardHeightChanged,
                                                    hardwareKeyboardChanged);
                // The composition callback belongs to the controller just made.
                Native.ZELNativeKeyboard_setCompositionCallback(compositionChanged);
            });
        }

        public static void EnableUpdates() { Library.Call(Native.ZELNativeKeyboard_enableUpdates); }

        public static void DisableUpdates()
        {
            Library.Call(Native.ZELNativeKeyboard_disableUpdates);
        }

        // A null configuration gives the bridge's defaults.
        public static void Show(string text, int selectionStart, int selectionEnd,
                                KeyboardConfiguration configuration)
        {
            string json = configuration == null ? "{}" : configuration.ToJson();
            Library.Call(() => Native.ZELNativeKeyboard_showKeyboard(
                             Interop.ToUtf8(text), selectionStart, selectionEnd,
                             Interop.ToUtf8(json)));
        }

        public static void Hide() { Library.Call(Native.ZELNativeKeyboard_hideKeyboard); }

        // Focuses the current input again, 0.1 s later.
        public static void Restore() { Library.Call(Native.ZELNativeKeyboard_restoreKeyboard); }

        // The engine's own change of text and selection; only the newest one posted is applied.
        public static void UpdateTextEdit(string text, int selectionStart, int selectionEnd)
        {
            Library.Call(() => Native.ZELNativeKeyboard_updateTextEdit(
                             Interop.ToUtf8(text), selectionStart, selectionEnd));
        }

        public static void RequestTextEditUpdate()
        {
            Library.Call(Native.ZELNativeKeyboard_requestTextEditUpdate);
        }

        public static void EnableHardwareKeyboardUpdates()
        {
            Library.Call(Native.ZELNativeKeyboard_enableHardwareKeyboardUpdates);
        }

        public static void DisableHardwareKeyboardUpdates()
        {
            Library.Call(Native.ZELNativeKeyboard_disableHardwareKeyboardUpdates);
        }

        // Saves the user name and password typed into the autofill inputs for the domain.
        public static void SaveCredentials(string domain)
        {
            Library.Call(() => Native.ZELNativeKeyboard_saveCredentials(Interop.ToUtf8(domain)));
        }

        // 0 where the native library cannot be loaded, as there is no screen to measure.
        public static double PixelsToPoints(double pixels)
        {
            return Library.Call(() => Native.ZELUtil_pixelToPoints(pixels), 0.0);
        }

        public static double PointsToPixels(double points)
        {
            return Library.Call(() => Native.ZELUtil_pointsToPixels(points), 0.0);
        }

        // The loaded library's version, "MAJOR.MINOR.PATCH"; null where it cannot be loaded.
        public static string Version
        {
            get
            {
                return Library.Call(() => Interop.FromUtf8(Native.ZELNativeKeyboard_version()),
                                    null);
            }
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
                Raise(TextEditUpdated, nameof(TextEditUpdated),
                      h => ((Action<string, int, int>)h)(value, selectionStart, selectionEnd));
            }
            catch (Exception e) { Failed(nameof(TextEditUpdated), e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardShow()
        {
            try { Raise(Shown, nameof(Shown)); }
            catch (Exception e) { Failed(nameof(Shown), e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardHide()
        {
            try { Raise(Hidden, nameof(Hidden)); }
            catch (Exception e) { Failed(nameof(Hidden), e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardDone()
        {
            try { Raise(Done, nameof(Done)); }
            catch (Exception e) { Failed(nameof(Done), e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardNext()
        {
            try { Raise(Next, nameof(Next)); }
            catch (Exception e) { Failed(nameof(Next), e); }
        }

        [MonoPInvokeCallback(typeof(Native.NotifyCallback))]
        static void OnKeyboardCancel()
        {
            try { Raise(Cancelled, nameof(Cancelled)); }
            catch (Exception e) { Failed(nameof(Cancelled), e); }
        }

        // Key code 1 is the delete key, the only one the bridge sends.
        [MonoPInvokeCallback(typeof(Native.SpecialKeyPressedCallback))]
        static void OnSpecialKeyPressed(int keyCode)
        {
            try
            {
                if (keyCode == 1) Raise(DeletePressed, nameof(DeletePressed));
            }
            catch (Exception e) { Failed(nameof(DeletePressed), e); }
        }

        [MonoPInvokeCallback(typeof(Native.KeyboardHeightChangedCallback))]
        static void OnKeyboardHeightChanged(ulong pixels)
        {
            try
            {
                long value = pixels > long.MaxValue ? long.MaxValue : (long)pixels;
                Raise(HeightChanged, nameof(HeightChanged), h => ((Action<long>)h)(value));
            }
            catch (Exception e) { Failed(nameof(HeightChanged), e); }
        }

        [MonoPInvokeCallback(typeof(Native.HardwareKeyboardChangedCallback))]
        static void OnHardwareKeyboardChanged(bool connected)
        {
            try
            {
                Raise(HardwareKeyboardChanged, nameof(HardwareKeyboardChanged),
                      h => ((Action<bool>)h)(connected));
            }
            catch (Exception e) { Failed(nameof(HardwareKeyboardChanged), e); }
        }

        [MonoPInvokeCallback(typeof(Native.CompositionChangedCallback))]
        static void OnCompositionChanged(int start, int end)
        {
            try
            {
                Raise(CompositionChanged, nameof(CompositionChanged),
                      h => ((Action<int, int>)h)(start, end));
            }
            catch (Exception e) { Failed(nameof(CompositionChanged), e); }
        }

        static void Raise(Action handlers, string name)
        {
            Raise(handlers, name, h => ((Action)h)());
        }

        // Calls every handler in turn, whatever the ones before it threw; none once the library
        // has failed a call.
        static void Raise(Delegate handlers, string name, Action<Delegate> call)
        {
            if (handlers == null || Library.Failure != null) return;
            foreach (Delegate handler in handlers.GetInvocationList())
            {
                try { call(handler); }
                catch (Exception e)
                {
                    Report(e, "a handler of NativeKeyboard." + name + " threw " + e);
                }
            }
        }

        // The binding itself failed inside a callback, outside any handler.
        static void Failed(string name, Exception exception)
        {
            Report(exception, "NativeKeyboard." + name + " failed: " + exception);
        }

        // Hands the exception to UnhandledException, or writes line to standard error when
        // nothing subscribed there. A handler of UnhandledException that throws as well is
        // written there too, and the next one still runs. Nothing thrown leaves: this is the
        // last stop before native code.
        static void Report(Exception exception, string line)
        {
            try
            {
                Action<Exception> handlers = UnhandledException;
                if (handlers == null)
                {
                    WriteError(line);
                    return;
                }
                foreach (Action<Exception> handler in handlers.GetInvocationList())
                {
                    try { handler(exception); }
                    catch (Exception e)
                    {
                        WriteError("a handler of NativeKeyboard.UnhandledException threw " + e);
                    }
                }
            }
            catch (Exception) { }
        }

        static void WriteError(string line)
        {
            try { Console.Error.WriteLine("Zel.Keyboard: " + line); }
            catch (Exception) { }
        }

        // The native library's state: why it cannot serve, or null while it can, and whether
        // that has been said.
        static class Library
        {
            static Exception failure = Interop.LoadFailure(
                typeof(Native), () => Native.ZELNativeKeyboard_version());
            static int told;

            internal static Exception Failure
            {
                get { return Volatile.Read(ref failure); }
            }

            // Makes a native call where the library serves. A call that finds a function missing
            // all the same (where it could not be looked up ahead) ends its use.
            internal static void Call(Action call)
            {
                Call<object>(() =>
                {
                    call();
                    return null;
                }, null);
            }

            internal static T Call<T>(Func<T> call, T otherwise)
            {
                if (Failure == null)
                {
                    try
                    {
                        return call();
                    }
                    catch (Exception e)
                    {
                        if (!Interop.IsLoadFailure(e)) throw;
                        Interlocked.CompareExchange(ref failure, e, null);
                    }
                }
                if (Interlocked.Exchange(ref told, 1) == 0)
                {
                    var notice = new NotSupportedException(
                        "NativeKeyboard is not supported here, so it does nothing: " +
                            "the native library \"" + Interop.Library + "\" cannot be loaded (" +
                            Failure.Message + ")",
                        Failure);
                    Report(notice, notice.Message);
                }
                return otherwise;
            }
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
