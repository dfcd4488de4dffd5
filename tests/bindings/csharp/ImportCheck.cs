// ImportCheck.exe ASSEMBLY LIBRARY: exits 0 when every native function ASSEMBLY imports comes from
// LIBRARY, as the runtime reads its imports, and there is at least one.

using System;
using System.Reflection;
using System.Runtime.InteropServices;

public static class ImportCheck
{
    public static int Main(string[] args)
    {
        Assembly assembly = Assembly.LoadFrom(args[0]);
        const BindingFlags all = BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public |
                                 BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
        int imports = 0, wrong = 0;
        foreach (Type type in assembly.GetTypes())
        {
            foreach (MethodInfo method in type.GetMethods(all))
            {
                if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0) continue;
                imports++;
                object[] found = method.GetCustomAttributes(typeof(DllImportAttribute), false);
                string library = found.Length == 1 ? ((DllImportAttribute)found[0]).Value : null;
                if (library == args[1]) continue;
                wrong++;
                Console.WriteLine(type.FullName + "." + method.Name + " imports from \"" + library +
                                  "\", not \"" + args[1] + "\"");
            }
        }
        Console.WriteLine(args[0] + ": " + imports + " imports, " + wrong + " from elsewhere");
        return imports > 0 && wrong == 0 ? 0 : 1;
    }
}
