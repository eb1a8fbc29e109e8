; The Windows setup program: the launcher with its WebView2 loader and the loader's licence in a
; folder of its own under Program Files, Start menu and desktop shortcuts, an entry in the
; system's list of installed programs, and an uninstaller. Built on the build machine by
; makensis (the build's `windows-installer` target passes these):
;   /DFILES=DIR        the folder holding vellmarch-launcher.exe, WebView2Loader.dll and
;                      WebView2Loader.LICENSE.txt
;   /DICON=FILE        the launcher's icon
;   /DVERSION=TEXT     the configuration's appVersion, /DVERSION4=a.b.c.d its four numbers
;   /DPUBLISHER=TEXT   the publisher's name shown in the list of installed programs
;   /DOUTFILE=FILE     the setup program to write
;   /DCOMPRESSOR=NAME  lzma (the default), zlib or bzip2
;   /DSIGN=COMMAND     signs a file named after it (tools/sign with its options): the
;                      uninstaller as it is written into the setup program, then the setup
;                      program itself; makensis fails when it fails
;
; Silent use: setup.exe /S [/D=FOLDER] installs (FOLDER last, unquoted, spaces allowed);
; uninstall.exe /S removes the program and keeps the game data, uninstall.exe /S /PURGE removes
; the game data as well.
Unicode true
Target amd64-unicode
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif
ManifestDPIAware true
; Elevated, as the launcher itself always runs.
RequestExecutionLevel admin

!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Vellmarch"
!define EXE "vellmarch-launcher.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; Installing again goes where the earlier version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} Launcher ${VERSION}"
VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT} Launcher"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} Launcher Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "${PRODUCT} Launcher" SectionLauncher
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  ; The program's files only: preference.json and data/ beside them are the player's and stay
  ; as they are when a newer version is installed over an older one.
  File "${FILES}\${EXE}"
  File "${FILES}\WebView2Loader.dll"
  File "${FILES}\WebView2Loader.LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the list of installed programs reads it: the program's files, not the game's.
  SectionGetSize ${SectionLauncher} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Var purge

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    StrCpy $purge 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader.LICENSE.txt"
  ; What a self-update leaves beside the executable: the old file renamed aside, a staged copy.
  Delete "$INSTDIR\.${EXE}.old-*"
  Delete "$INSTDIR\.${EXE}.new-*"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The game data is kept unless the player says otherwise; a silent run keeps it unless /PURGE.
  ${If} $purge != 1
    MessageBox MB_YESNO|MB_ICONQUESTION \
      "Keep the game data (the downloaded game and your settings) in $INSTDIR?$\n$\n\
Choose No to remove it as well." /SD IDYES IDYES keep
    StrCpy $purge 1
  ${EndIf}
  keep:
  ${If} $purge == 1
    RMDir /r "$INSTDIR\data"
    Delete "$INSTDIR\preference.json"
    Delete "$INSTDIR\datadir-move.json"
    Delete "$INSTDIR\gclid"
    Delete "$INSTDIR\crash.log"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ; Gone when nothing else is left in it.
  RMDir "$INSTDIR"
SectionEnd
