// AssemblyClosure.exe ASSEMBLY...: prints the file of every assembly that the given ones need,
// themselves included, one a line: what Mono's full AOT mode must have compiled to run them.

using System;
using System.Collections.Generic;
using System.Reflection;

public static class AssemblyClosure
{
    public static int Main(string[] args)
    {
        var files = new SortedDictionary<string, string>();
        var pending = new Stack<Assembly>();
        foreach (string file in args) pending.Push(Assembly.LoadFrom(file));
        int missing = 0;
        while (pending.Count > 0)
        {
            Assembly assembly = pending.Pop();
            if (files.ContainsKey(assembly.FullName)) continue;
            files.Add(assembly.FullName, assembly.Location);
            foreach (AssemblyName reference in assembly.GetReferencedAssemblies())
            {
                try
                {
                    pending.Push(Assembly.Load(reference));
                }
                catch (Exception e)
                {
                    Console.Error.WriteLine(assembly.GetName().Name + " needs " + reference + ": " +
                                            e.Message);
                    missing++;
                }
            }
        }
        foreach (string file in files.Values) Console.WriteLine(file);
        return missing == 0 ? 0 : 1;
    }
}
