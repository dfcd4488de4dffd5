// An engine-side client of the keyboard bridge, written the way a game script calls a native
// plugin: DllImport of the C ABI, the nine callbacks held in static fields so the collector never
// frees them while native code holds the pointers, UTF-8 both ways, and every received text
// released with ZELNativeKeyboard_freeString. It plays the user through the simulated world
// (libzelsim) and checks what the engine hears. Exits 0 when every check holds.

using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

public static class NativeKeyboard
{
    const string Library = "zelkeyboard";

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void TextEditUpdate(IntPtr text, int selectionStart, int selectionEnd);
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void Notify();
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void SpecialKeyPressed(int keyCode);
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void KeyboardHeightChanged(ulong pixels);
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void HardwareKeyboardChanged([MarshalAs(UnmanagedType.I1)] bool connected);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELNativeKeyboard_initialize(
        TextEditUpdate onTextEditUpdate, Notify onKeyboardShow, Notify onKeyboardHide,
        Notify onKeyboardDone, Notify onKeyboardNext, Notify onKeyboardCancel,
        SpecialKeyPressed onKeyboardDelete, KeyboardHeightChanged onKeyboardHeightChanged,
        HardwareKeyboardChanged onHardwareKeyboardChanged);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELNativeKeyboard_enableUpdates();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELNativeKeyboard_disableUpdates();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    static extern void ZELNativeKeyboard_showKeyboard(byte[] text, int selectionStart,
                                                      int selectionEnd, byte[] configurationJSON);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELNativeKeyboard_hideKeyboard();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELNativeKeyboard_restoreKeyboard();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    static extern void ZELNativeKeyboard_updateTextEdit(byte[] text, int selectionStart,
                                                        int selectionEnd);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELNativeKeyboard_freeString(IntPtr text);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern double ZELUtil_pointsToPixels(double points);

    // Strings go to the bridge as NUL-terminated UTF-8.
    public static byte[] Utf8(string text)
    {
        byte[] bytes = Encoding.UTF8.GetBytes(text);
        Array.Resize(ref bytes, bytes.Length + 1);
        return bytes;
    }

    // Raw bytes, for text that is not UTF-8 at all.
    public static byte[] Bytes(params byte[] bytes)
    {
        Array.Resize(ref bytes, bytes.Length + 1);
        return bytes;
    }

    public static string FromUtf8(IntPtr text)
    {
        int length = 0;
        while (Marshal.ReadByte(text, length) != 0) length++;
        byte[] bytes = new byte[length];
        Marshal.Copy(text, bytes, 0, length);
        return Encoding.UTF8.GetString(bytes);
    }

    public static void ShowKeyboard(byte[] text, int start, int end, string configuration)
    {
        ZELNativeKeyboard_showKeyboard(text, start, end, Utf8(configuration));
    }

    public static void UpdateTextEdit(string text, int start, int end)
    {
        ZELNativeKeyboard_updateTextEdit(Utf8(text), start, end);
    }
}

public static class SimulatedWorld
{
    const string Library = "zelsim";

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void ZELSim_reset();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    static extern int ZELSim_perform(byte[] line);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    static extern int ZELSim_runFor(double seconds);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern double ZELSim_now();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr ZELSim_lastError();

    public static string LastError() { return NativeKeyboard.FromUtf8(ZELSim_lastError()); }

    public static int Perform(string line) { return ZELSim_perform(NativeKeyboard.Utf8(line)); }

    public static void Do(string line)
    {
        if (ZELSim_perform(NativeKeyboard.Utf8(line)) != 0)
            throw new Exception("ZELSim_perform(" + line + "): " + LastError());
    }

    public static void RunFor(double seconds)
    {
        if (ZELSim_runFor(seconds) != 0) throw new Exception("ZELSim_runFor: " + LastError());
    }
}

public static class KeyboardClient
{
    static readonly List<string> heard = new List<string>();
    static int failures;

    // Held for the life of the process: native code keeps these pointers.
    static readonly NativeKeyboard.TextEditUpdate onTextEditUpdate = (text, start, end) => {
        string value = NativeKeyboard.FromUtf8(text);
        NativeKeyboard.ZELNativeKeyboard_freeString(text);
        heard.Add("text " + value + " " + start + " " + end);
    };
    static readonly NativeKeyboard.Notify onKeyboardShow = () => heard.Add("shown");
    static readonly NativeKeyboard.Notify onKeyboardHide = () => heard.Add("hidden");
    static readonly NativeKeyboard.Notify onKeyboardDone = () => heard.Add("done");
    static readonly NativeKeyboard.Notify onKeyboardNext = () => heard.Add("next");
    static readonly NativeKeyboard.Notify onKeyboardCancel = () => heard.Add("cancel");
    static readonly NativeKeyboard.SpecialKeyPressed onKeyboardDelete =
        keyCode => heard.Add("key " + keyCode);
    static readonly NativeKeyboard.KeyboardHeightChanged onKeyboardHeightChanged =
        pixels => heard.Add("height " + pixels);
    static readonly NativeKeyboard.HardwareKeyboardChanged onHardwareKeyboardChanged =
        connected => heard.Add("hardware " + connected);

    static void Expect(string step, params string[] expected)
    {
        string want = string.Join(" | ", expected);
        string got = string.Join(" | ", heard);
        if (want == got) {
            Console.WriteLine("ok   " + step + ": " + got);
        } else {
            Console.WriteLine("FAIL " + step + ": expected [" + want + "], heard [" + got + "]");
            failures++;
        }
        heard.Clear();
    }

    static void Check(string step, bool condition, string detail)
    {
        Console.WriteLine((condition ? "ok   " : "FAIL ") + step + ": " + detail);
        if (!condition) failures++;
    }

    public static int Main()
    {
        SimulatedWorld.ZELSim_reset();

        // Before initialisation the bridge ignores requests.
        NativeKeyboard.ShowKeyboard(NativeKeyboard.Utf8("early"), 0, 0, "{}");
        SimulatedWorld.RunFor(1);
        Expect("before initialize");

        NativeKeyboard.ZELNativeKeyboard_initialize(
            onTextEditUpdate, onKeyboardShow, onKeyboardHide, onKeyboardDone, onKeyboardNext,
            onKeyboardCancel, onKeyboardDelete, onKeyboardHeightChanged, onHardwareKeyboardChanged);
        NativeKeyboard.ZELNativeKeyboard_enableUpdates();
        SimulatedWorld.RunFor(0.05);

        double shownAt = SimulatedWorld.ZELSim_now();
        NativeKeyboard.ShowKeyboard(NativeKeyboard.Utf8(""), 0, 0, "{\"characterValidation\":0}");
        SimulatedWorld.RunFor(1);
        Expect("show", "shown", "height 1008");
        Check("clock", Math.Abs(SimulatedWorld.ZELSim_now() - shownAt - 1) < 1e-9,
              "ZELSim_now advanced by the seconds run");

        SimulatedWorld.Do("{\"do\":\"type\",\"text\":\"h\u00e9\"}");
        Expect("type", "text h 1 1", "text h\u00e9 2 2");

        SimulatedWorld.Do("{\"do\":\"delete\"}");
        Expect("delete", "text h 1 1", "key 1");

        SimulatedWorld.Do("{\"do\":\"return\"}");
        Expect("return", "done");

        NativeKeyboard.UpdateTextEdit("\u65e5\u672c", 2, 2);
        SimulatedWorld.RunFor(0.2);
        SimulatedWorld.Do("{\"do\":\"type\",\"text\":\"!\"}");
        Expect("engine text then typing", "text \u65e5\u672c! 3 3");

        SimulatedWorld.Do("{\"do\":\"dismissKeyboard\"}");
        SimulatedWorld.RunFor(0.5);
        Expect("dismissed by the user", "cancel", "height 0");

        // Text that is not UTF-8 still arrives, with U+FFFD for each ill-formed sequence.
        NativeKeyboard.ShowKeyboard(NativeKeyboard.Bytes(0x41, 0xFF, 0x42), 3, 3, "{}");
        SimulatedWorld.RunFor(1);
        SimulatedWorld.Do("{\"do\":\"type\",\"text\":\"c\"}");
        heard.RemoveAll(h => !h.StartsWith("text"));
        Expect("ill-formed UTF-8", "text A\ufffdBc 4 4");

        NativeKeyboard.ZELNativeKeyboard_hideKeyboard();
        SimulatedWorld.RunFor(1);
        Expect("hide", "hidden", "height 0");

        Check("bad line", SimulatedWorld.Perform("{\"do\":\"jump\"}") != 0 &&
                              SimulatedWorld.LastError().Contains("jump"),
              "ZELSim_perform refuses it: " + SimulatedWorld.LastError());
        Check("points to pixels", NativeKeyboard.ZELUtil_pointsToPixels(72) == 163,
              "72 points give 163 pixels on a phone");

        GC.KeepAlive(onTextEditUpdate);
        Console.WriteLine(failures == 0 ? "all checks passed" : failures + " check(s) failed");
        return failures == 0 ? 0 : 1;
    }
}
