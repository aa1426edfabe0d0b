// Wine has no delayimp.h: the declarations of the delayed-binding support
// that the hook needs, laid out as the Windows SDK's header lays them out.
// The binding routine itself (__delayLoadHelper2) comes from mingw-w64's
// libmingwex.
#pragma once
#include <windows.h>

#ifdef __cplusplus
#define TORV_EXTERN_C extern "C"
#else
#define TORV_EXTERN_C extern
#endif

typedef DWORD RVA;

typedef struct ImgDelayDescr {
  DWORD grAttrs;
  RVA rvaDLLName;
  RVA rvaHmod;
  RVA rvaIAT;
  RVA rvaINT;
  RVA rvaBoundIAT;
  RVA rvaUnloadIAT;
  DWORD dwTimeStamp;
} ImgDelayDescr, *PImgDelayDescr;
typedef const ImgDelayDescr* PCImgDelayDescr;

enum {
  dliStartProcessing,
  dliNoteStartProcessing = dliStartProcessing,
  dliNotePreLoadLibrary,
  dliNotePreGetProcAddress,
  dliFailLoadLib,
  dliFailGetProc,
  dliNoteEndProcessing
};

typedef struct DelayLoadProc {
  BOOL fImportByName;
  union {
    LPCSTR szProcName;
    DWORD dwOrdinal;
  };
} DelayLoadProc;

typedef struct DelayLoadInfo {
  DWORD cb;
  PCImgDelayDescr pidd;
  FARPROC* ppfn;
  LPCSTR szDll;
  DelayLoadProc dlp;
  HMODULE hmodCur;
  FARPROC pfnCur;
  DWORD dwLastError;
} DelayLoadInfo, *PDelayLoadInfo;

typedef FARPROC(WINAPI* PfnDliHook)(unsigned dliNotify, PDelayLoadInfo pdli);

TORV_EXTERN_C const PfnDliHook __pfnDliNotifyHook2;
TORV_EXTERN_C const PfnDliHook __pfnDliFailureHook2;
