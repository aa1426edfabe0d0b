// load_library PATH: loads a DLL with LoadLibraryW and unloads it again.
// Exit status 0 when the load succeeded; otherwise the error code is printed.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: load_library PATH\n");
    return 2;
  }
  wchar_t path[MAX_PATH];
  if (MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path, MAX_PATH) == 0) return 2;
  const HMODULE module = LoadLibraryW(path);
  if (module == nullptr) {
    printf("LoadLibraryW failed with error %lu\n", GetLastError());
    return 1;
  }
  printf("loaded at %p\n", static_cast<void*>(module));
  FreeLibrary(module);
  return 0;
}
