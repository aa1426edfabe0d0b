// torvWindowsNative.dll defines nothing of its own: no exported function and
// no DllMain. Loading it runs only the C runtime's start-up.
