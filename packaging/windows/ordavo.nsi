; The Windows installer: a per-user install without administrator rights into
; %LOCALAPPDATA%\Programs\Ordavo, German pages, /S for a silent run.
; Built by scripts/windows-installer.sh, which passes
;   VERSION (four parts), SOURCE (the laid-out program folder), OUTFILE,
;   ICON, FILES_INSTALL and FILES_UNINSTALL (the generated file lists).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ordavo"
!define SETTINGS_KEY "HKEY_CURRENT_USER\Software\Tamsel\Ordavo"
; Held by a running Ordavo (app/RunningMark.cpp).
!define RUNNING_MUTEX "Local\Tamsel.Ordavo"

Name "Ordavo"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Ordavo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Ordavo ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\ordavo.exe"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Ordavo wird von Ihrem Computer entfernt. Ihre Einstellungen bleiben in der Registrierung erhalten (${SETTINGS_KEY})."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "Tamsel"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Ordavo Installation"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Ordavo"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "Copyright 2026 Tamsel, GPL-3.0-or-later"

; Files of a running Ordavo cannot be replaced or removed: ask the user to
; close it. A silent run stops with exit code 2 instead of asking.
!macro WaitUntilOrdavoIsClosed
    ${Do}
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
        ${If} $0 == 0
            ${ExitDo}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Ordavo läuft noch.$\r$\n$\r$\nBitte schließen Sie Ordavo und klicken Sie dann auf $\"Wiederholen$\"." \
            /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
        retry:
    ${Loop}
!macroend

Function .onInit
    !insertmacro WaitUntilOrdavoIsClosed
FunctionEnd

Function un.onInit
    !insertmacro WaitUntilOrdavoIsClosed
FunctionEnd

Section "Ordavo" SecProgram
    SectionIn RO
    SetShellVarContext current
    ; An older version goes first, through its own uninstaller, which knows
    ; its files; the settings stay.
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    ${EndIf}

    !include "${FILES_INSTALL}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Ordavo.lnk" "$INSTDIR\ordavo.exe" "" "$INSTDIR\ordavo.exe" 0

    ; The entry in "Apps" / "Programme und Features".
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Ordavo"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tamsel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ordavo.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://tamsel.example/ordavo"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Verknüpfung auf dem Desktop" SecDesktop
    SetShellVarContext current
    CreateShortcut "$DESKTOP\Ordavo.lnk" "$INSTDIR\ordavo.exe" "" "$INSTDIR\ordavo.exe" 0
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !include "${FILES_UNINSTALL}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Ordavo.lnk"
    Delete "$DESKTOP\Ordavo.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DetailPrint "Ihre Einstellungen bleiben in der Registrierung erhalten (${SETTINGS_KEY})."
SectionEnd
