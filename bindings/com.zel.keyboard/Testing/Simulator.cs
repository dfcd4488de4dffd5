// The simulated world of libzelsim for tests of a game's keyboard handling: the user, the device
// and the virtual main loop that drives the bridge. Test-only: a game never ships it.
//
// Call it from one thread, the one that called NativeKeyboard.Initialize; Reset() comes first,
// before Initialize. The lines are those of the scenario format. It needs the headless libraries
// (libzelsim beside libzelkeyboard), which only the Linux Editor's plugin folder holds: a test
// elsewhere checks IsSupported first and is ignored without them.

using System;
using System.Runtime.InteropServices;

namespace Zel.Keyboard.Testing
{
    public static class Simulator
    {
        // Whether both native libraries are loaded, so that the other members can be called.
        public static bool IsSupported
        {
            get { return NativeKeyboard.IsSupported && Probe.Failure == null; }
        }

        // Resets the virtual main loop (dropping every pending task), the device and the
        // credential store; time 0 is now.
        public static void Reset() { Native.ZELSim_reset(); }

        // Performs one user, device or wait line, such as {"do":"type","text":"hi"}, first
        // running the main loop up to its "at". Throws with the library's message when the line
        // is refused. False when it was performed but met what the player warns of (a user line
        // that found no input with the focus, a selection clamped into the text): a test that
        // meant it to act has a fault of its own, and LastWarning says which.
        public static bool Perform(string line)
        {
            LastWarning = null;
            int status = Native.ZELSim_perform(Interop.ToUtf8(line));
            if (status == 2)
            {
                LastWarning = LastError();
                return false;
            }
            if (status != 0) throw new ArgumentException(LastError());
            return true;
        }

        // Why the last Perform returned false; null after one that returned true.
        public static string LastWarning { get; private set; }

        // Runs the virtual main loop for the given seconds, calling the bridge's events as they
        // fall due.
        public static void RunFor(double seconds)
        {
            if (Native.ZELSim_runFor(seconds) != 0)
                throw new ArgumentOutOfRangeException("seconds", seconds, LastError());
        }

        // Seconds since the last Reset() on the virtual clock.
        public static double Now { get { return Native.ZELSim_now(); } }

        // The newest account stored for the domain by NativeKeyboard.SaveCredentials, with the
        // length of its password in UTF-16 code units; false when none is stored. The password
        // itself is never given out.
        public static bool FindStoredCredential(string domain, out string account,
                                                out int passwordLength)
        {
            IntPtr text;
            if (Native.ZELSim_storedCredential(Interop.ToUtf8(domain), out text,
                                               out passwordLength) == 0)
            {
                account = null;
                passwordLength = 0;
                return false;
            }
            account = Interop.FromUtf8(text);
            return true;
        }

        static string LastError() { return Interop.FromUtf8(Native.ZELSim_lastError()); }

        // Looked up when first asked.
        static class Probe
        {
            internal static readonly Exception Failure =
                Interop.LoadFailure(typeof(Native), () => Native.ZELSim_now());
        }

        // The C API of zelsim.h.
        static class Native
        {
            const string Library = "zelsim";

            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void ZELSim_reset();
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern int ZELSim_perform(byte[] line);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern int ZELSim_runFor(double seconds);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern double ZELSim_now();
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern int ZELSim_storedCredential(byte[] domain, out IntPtr account,
                                                               out int passwordLength);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr ZELSim_lastError();
        }
    }
}
