; The Windows installer, made with NSIS's makensis by cmake/WindowsPackage.cmake:
;   makensis -DPRODUCT=<name> -DMAKER=<maker> -DVERSION=<x.y.z> -DFILES=<folder> -DOUTFILE=<installer> Tidewell1.nsi
; (the name, maker and version from config/PluginIdentity.cmake).
; <folder> holds Tidewell1.vst3 (the bundle), the factory presets in
; VST3 Presets\Vantorelle\Tidewell1 and, when built, tidewell1-render.exe.
; Puts the VST3 into the common VST3 folder, the presets into the VST3 preset
; folder of all users (ProgramData\VST3 Presets\Vantorelle\Tidewell1), the
; renderer into Program Files\Vantorelle\Tidewell1, and registers the
; uninstaller in Add/Remove Programs. /S installs and uninstalls silently.

; A 64-bit installer: it runs where the plug-in runs, and a Wine without
; 32-bit support runs it too.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!include "x64.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    ; A bundle from an earlier version is replaced whole.
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    SetOutPath "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    File /r "${FILES}\${PRODUCT}.vst3\*"

    ; The factory presets: $APPDATA is the all-users folder (SetShellVarContext all).
    RMDir /r "$APPDATA\VST3 Presets\${MAKER}\${PRODUCT}"
    SetOutPath "$APPDATA\VST3 Presets\${MAKER}\${PRODUCT}"
    File "${FILES}\VST3 Presets\${MAKER}\${PRODUCT}\*.vstpreset"

    SetOutPath "$INSTDIR"
    !if /FileExists "${FILES}\tidewell1-render.exe"
        File "${FILES}\tidewell1-render.exe"
    !endif
    File "${FILES}\copyright.txt"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    ; The common folders and the maker's go only if nothing else is in them.
    RMDir "$COMMONFILES64\VST3"
    RMDir /r "$APPDATA\VST3 Presets\${MAKER}\${PRODUCT}"
    RMDir "$APPDATA\VST3 Presets\${MAKER}"
    RMDir "$APPDATA\VST3 Presets"
    Delete "$INSTDIR\tidewell1-render.exe"
    Delete "$INSTDIR\copyright.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${MAKER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
