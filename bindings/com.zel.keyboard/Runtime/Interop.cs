// What the binding shares for crossing into native code: the library's name, how to tell that it
// cannot be loaded, UTF-8 in both directions, and the attribute that marks a method native code
// may call.

using System;
using System.Runtime.InteropServices;
using System.Text;

// The test-only simulator reads and writes strings the same way.
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("Zel.Keyboard.Testing")]

namespace Zel.Keyboard
{
    // Marks a static method handed to native code as a callback, so that a runtime compiling
    // ahead of time (Mono's full AOT, IL2CPP) makes the reverse P/Invoke entry for it. Those
    // runtimes recognise the attribute by its name alone; engines that ship one of their own
    // (such as AOT.MonoPInvokeCallbackAttribute) need no change here.
    [AttributeUsage(AttributeTargets.Method)]
    internal sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type delegateType)
        {
            DelegateType = delegateType;
        }

        public Type DelegateType { get; private set; }
    }

    internal static class Interop
    {
        // An iOS or tvOS player links the plugin statically into the application, so it is
        // imported from the application itself; the Editor and every other player load
        // libzelkeyboard beside the game. ZEL_KEYBOARD_STATIC forces the static form.
#if ZEL_KEYBOARD_STATIC || ((UNITY_IOS || UNITY_TVOS) && !UNITY_EDITOR)
        internal const string Library = "__Internal";
#else
        internal const string Library = "zelkeyboard";
#endif

        // What the runtime throws when an imported library or one of its functions is missing,
        // or the library is not one this process can load.
        internal static bool IsLoadFailure(Exception exception)
        {
            return exception is DllNotFoundException || exception is EntryPointNotFoundException ||
                   exception is BadImageFormatException;
        }

        // Why the functions that imports declares cannot be called, or null when they can: probe
        // calls one of them, then all of them are resolved ahead, so that a library of another
        // version is found before any call. A runtime that cannot resolve ahead (one that links
        // every import statically) is taken at the probe's word.
        internal static Exception LoadFailure(Type imports, Action probe)
        {
            try
            {
                probe();
            }
            catch (Exception e)
            {
                if (IsLoadFailure(e)) return e;
            }
            try
            {
                Marshal.PrelinkAll(imports);
            }
            catch (Exception e)
            {
                if (IsLoadFailure(e)) return e;
            }
            return null;
        }

        // A string as NUL-terminated UTF-8; null goes as the empty string. An unpaired
        // surrogate becomes U+FFFD, as the bridge would read it anyway.
        internal static byte[] ToUtf8(string text)
        {
            if (string.IsNullOrEmpty(text)) return new byte[1];
            byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // NUL-terminated UTF-8 from native code, read up to its NUL; null reads as empty.
        internal static string FromUtf8(IntPtr text)
        {
            if (text == IntPtr.Zero) return string.Empty;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) length++;
            if (length == 0) return string.Empty;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }
}
