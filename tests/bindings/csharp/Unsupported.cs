// Unsupported.exe [handler]: run where libzelkeyboard cannot serve (absent, or a library without
// the binding's functions). Calls every public operation of NativeKeyboard and checks that none
// throws, that IsSupported is false and Version null, that no event is raised, and that the first
// call says so once: on standard error, or with "handler" to an UnhandledException handler alone.
// Exits 0 when every check holds.

using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using Zel.Keyboard;

public static class Unsupported
{
    static int failed;

    static void Check(string step, bool condition, string detail)
    {
        Console.WriteLine((condition ? "ok   " : "FAIL ") + step + ": " + detail);
        if (!condition) failed++;
    }

    // A value of each parameter's type, as a careless caller might pass: null, zero, default.
    static object[] Arguments(MethodInfo method)
    {
        var values = new List<object>();
        foreach (ParameterInfo parameter in method.GetParameters())
        {
            Type type = parameter.ParameterType;
            if (type == typeof(KeyboardConfiguration))
                values.Add(new KeyboardConfiguration { CharacterLimit = 3 });
            else if (type == typeof(string))
                values.Add("text");
            else
                values.Add(type.IsValueType ? Activator.CreateInstance(type) : null);
        }
        return values.ToArray();
    }

    public static int Main(string[] args)
    {
        bool toHandler = args.Length == 1 && args[0] == "handler";
        var reported = new List<Exception>();
        if (toHandler) NativeKeyboard.UnhandledException += reported.Add;
        var raised = new List<string>();
        NativeKeyboard.TextEditUpdated += (text, start, end) => raised.Add("TextEditUpdated");
        NativeKeyboard.Shown += () => raised.Add("Shown");
        NativeKeyboard.Hidden += () => raised.Add("Hidden");
        NativeKeyboard.Done += () => raised.Add("Done");
        NativeKeyboard.Next += () => raised.Add("Next");
        NativeKeyboard.Cancelled += () => raised.Add("Cancelled");
        NativeKeyboard.DeletePressed += () => raised.Add("DeletePressed");
        NativeKeyboard.HeightChanged += pixels => raised.Add("HeightChanged");
        NativeKeyboard.HardwareKeyboardChanged += connected => raised.Add("HardwareKeyboard");
        NativeKeyboard.CompositionChanged += (start, end) => raised.Add("CompositionChanged");

        var error = new StringWriter();
        TextWriter standardError = Console.Error;
        Console.SetError(error);
        // Known before any call, a library of another version too.
        bool supportedFirst = NativeKeyboard.IsSupported;
        var called = new List<string>();
        // Twice over, Initialize first: the second round must stay as quiet as the end of the
        // first. Every public static method, so that one added later is covered as well.
        for (int round = 0; round < 2; round++)
        {
            foreach (MethodInfo method in typeof(NativeKeyboard).GetMethods(
                         BindingFlags.Public | BindingFlags.Static | BindingFlags.DeclaredOnly))
            {
                if (method.IsSpecialName) continue;
                if (round == 0) called.Add(method.Name);
                try
                {
                    object result = method.Invoke(null, Arguments(method));
                    if (result is double)
                        Check(method.Name, (double)result == 0, "answers " + result);
                }
                catch (TargetInvocationException e)
                {
                    Check(method.Name, false, "threw " + e.InnerException);
                }
            }
            if (round == 0) NativeKeyboard.Initialize();
        }
        string version = NativeKeyboard.Version;
        bool supported = NativeKeyboard.IsSupported;
        Console.SetError(standardError);

        Check("every operation called", called.Count >= 13, string.Join(", ", called.ToArray()));
        Check("IsSupported, before and after", !supportedFirst && !supported,
              supportedFirst + ", " + supported);
        Check("Version", version == null, version ?? "null");
        Check("no event raised", raised.Count == 0, string.Join(", ", raised.ToArray()));
        string written = error.ToString();
        string[] lines = written.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        const string notice = "Zel.Keyboard: NativeKeyboard is not supported here";
        if (toHandler)
        {
            string all = string.Join(" | ", reported.ConvertAll(e => e.ToString()).ToArray());
            Check("said once, to the handler",
                  reported.Count == 1 && reported[0] is NotSupportedException &&
                      reported[0].InnerException != null,
                  reported.Count + " reported: " + all);
            Check("nothing on standard error", written.Length == 0, written);
        }
        else
        {
            Check("said once, on standard error",
                  lines.Length == 1 && lines[0].StartsWith(notice, StringComparison.Ordinal),
                  written);
        }
        return failed == 0 ? 0 : 1;
    }
}
