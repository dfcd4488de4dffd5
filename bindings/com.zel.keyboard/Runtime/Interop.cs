// What the binding shares for crossing into native code: the library's name, UTF-8 in both
// directions, and the attribute that marks a method native code may call.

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
        // A plugin linked statically into the application is imported from the application
        // itself; otherwise from libzelkeyboard beside it.
#if ZEL_KEYBOARD_STATIC
        internal const string Library = "__Internal";
#else
        internal const string Library = "zelkeyboard";
#endif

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
