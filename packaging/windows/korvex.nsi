; korvex-VERSION-setup-x64.exe: the tool, and the native MLT filter and the
; frei0r plug-in with the editors' descriptions in each Shotcut and Kdenlive
; it finds, per user or for all users. scripts/package windows makes it:
;
;   makensis -DVERSION=0.3.0 -DSTAGE=folder -DOUTFILE=setup.exe korvex.nsi
;
; STAGE holds the files as they are installed: korvex.exe, korvex.auf,
; LICENSE.txt, and editors\ (korvex.dll, libmltkorvex.dll,
; filter_korvex.yml, kdenlive\korvex.xml and frei0r_korvex.xml,
; shotcut\korvex\ and korvex_frei0r\).
;
; Silent: setup.exe /S [/CurrentUser | /AllUsers] [/NOPATH] [/EDITOR=folder]
; [/D=folder], /D last, as NSIS wants it. /EDITOR= names an editor's folder
; besides those found in the registry; /NOPATH leaves the PATH alone.
;
; The uninstaller removes what the installer put and nothing else: the
; files it wrote, the folders it made (each noted in install.log, beside
; it), its registry keys and its own entry in the PATH.

; A 64-bit installer: the editors it serves are 64-bit, and wine64 runs it.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "korvex"
!define REGKEY "Software\korvex"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\korvex"
!define LOG "install.log"

Name "korvex ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "korvex ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "korvex"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${REGKEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "Install_Mode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${REGKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "Install_Dir"
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
!include "x64.nsh"
${StrRep}
${UnStrRep}

Var Log
Var EditorDir
Var Editors

!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
; A second folder page: an editor's folder that the registry does not name
; (a portable Shotcut, say); left empty, only the editors found are served.
!define MUI_PAGE_HEADER_TEXT "Another editor's folder"
!define MUI_PAGE_HEADER_SUBTEXT "A Shotcut or Kdenlive that the registry does not list (optional)"
!define MUI_DIRECTORYPAGE_TEXT_TOP "The filter is put into every Shotcut and Kdenlive found installed. To serve \
  another one as well, such as a portable Shotcut, choose its folder (the one with shotcut.exe, or the one \
  above kdenlive's bin folder); otherwise leave the field empty."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Editor folder (optional)"
!define MUI_DIRECTORYPAGE_VARIABLE $EditorDir
!define MUI_DIRECTORYPAGE_VERIFYONLEAVE
!define MUI_PAGE_CUSTOMFUNCTION_PRE EditorPagePre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; --- Writing, and noting what was written -----------------------------------

; A folder made here, unless it was there: noted, so that the uninstaller
; removes it again once empty, and only then.
!macro MakeFolder folder
  ${IfNot} ${FileExists} "${folder}\*.*"
    CreateDirectory "${folder}"
    FileWriteUTF16LE $Log "D ${folder}$\r$\n"
  ${EndIf}
!macroend

; A file of the stage's editors/ folder, as folder\name, noted for the
; uninstaller.
!macro PutFile folder name file
  SetOutPath "${folder}"
  File "/oname=${name}" "${STAGE}/editors/${file}"
  FileWriteUTF16LE $Log "F ${folder}\${name}$\r$\n"
!macroend

; The MLT filter, its metadata and the frei0r plug-in into an MLT tree whose
; root is $0 (lib\mlt, share\mlt, lib\frei0r-1, as MLT for Windows reads them
; under its application folder), and each editor's descriptions of both where
; that editor reads them: Shotcut's share\shotcut\qml\filters, Kdenlive's
; bin\data\kdenlive\effects. The native filter's entry hides the plug-in's,
; whose description is there for projects that name frei0r.korvex. $1 is "shotcut", "kdenlive" or "" (unknown:
; told apart by the programs in the folder).
Function PutIntoEditor
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\*.*"
    Return
  ${EndIf}
  ; Once per folder: the registry may name one folder twice.
  ${StrRep} $2 "$Editors" "|$0|" ""
  ${If} $2 != $Editors
    Return
  ${EndIf}
  StrCpy $Editors "$Editors|$0|"
  ; MLT built to run from bin\ (Kdenlive's) has its tree one level up.
  ${If} $1 == ""
    ${If} ${FileExists} "$0\shotcut.exe"
      StrCpy $1 shotcut
    ${ElseIf} ${FileExists} "$0\bin\kdenlive.exe"
      StrCpy $1 kdenlive
    ${EndIf}
  ${EndIf}
  DetailPrint "korvex for the $1 in $0"
  FileWriteUTF16LE $Log "E $0$\r$\n"
  !insertmacro MakeFolder "$0\lib"
  !insertmacro MakeFolder "$0\lib\mlt"
  !insertmacro MakeFolder "$0\lib\frei0r-1"
  !insertmacro MakeFolder "$0\share"
  !insertmacro MakeFolder "$0\share\mlt"
  !insertmacro MakeFolder "$0\share\mlt\korvex"
  !insertmacro PutFile "$0\lib\mlt" "libmltkorvex.dll" "libmltkorvex.dll"
  !insertmacro PutFile "$0\lib\frei0r-1" "korvex.dll" "korvex.dll"
  !insertmacro PutFile "$0\share\mlt\korvex" "filter_korvex.yml" "filter_korvex.yml"
  ${If} $1 == shotcut
    !insertmacro MakeFolder "$0\share\shotcut"
    !insertmacro MakeFolder "$0\share\shotcut\qml"
    !insertmacro MakeFolder "$0\share\shotcut\qml\filters"
    !insertmacro MakeFolder "$0\share\shotcut\qml\filters\korvex"
    !insertmacro PutFile "$0\share\shotcut\qml\filters\korvex" "meta_korvex.qml" "shotcut/korvex/meta_korvex.qml"
    !insertmacro PutFile "$0\share\shotcut\qml\filters\korvex" "ui.qml" "shotcut/korvex/ui.qml"
    !insertmacro MakeFolder "$0\share\shotcut\qml\filters\korvex_frei0r"
    !insertmacro PutFile "$0\share\shotcut\qml\filters\korvex_frei0r" "meta_frei0r_korvex.qml" \
      "shotcut/korvex_frei0r/meta_frei0r_korvex.qml"
    !insertmacro PutFile "$0\share\shotcut\qml\filters\korvex_frei0r" "ui.qml" "shotcut/korvex_frei0r/ui.qml"
  ${ElseIf} $1 == kdenlive
    !insertmacro MakeFolder "$0\bin\data"
    !insertmacro MakeFolder "$0\bin\data\kdenlive"
    !insertmacro MakeFolder "$0\bin\data\kdenlive\effects"
    !insertmacro PutFile "$0\bin\data\kdenlive\effects" "korvex.xml" "kdenlive/korvex.xml"
    !insertmacro PutFile "$0\bin\data\kdenlive\effects" "frei0r_korvex.xml" "kdenlive/frei0r_korvex.xml"
  ${EndIf}
FunctionEnd

; The folder of an uninstall entry's program: its InstallLocation where it
; has one, else the folder of the program its UninstallString names
; ("C:\Program Files\Shotcut\uninstall.exe", quoted or not).
!macro FolderOfUninstallEntry root key
  ReadRegStr $0 ${root} "Software\Microsoft\Windows\CurrentVersion\Uninstall\${key}" "InstallLocation"
  ${If} $0 == ""
    ReadRegStr $0 ${root} "Software\Microsoft\Windows\CurrentVersion\Uninstall\${key}" "UninstallString"
    ${StrRep} $0 $0 '"' ""
    ${If} $0 != ""
      ${GetParent} $0 $0
    ${EndIf}
  ${Else}
    ${StrRep} $0 $0 '"' ""
  ${EndIf}
!macroend

!macro ServeEditor root key kind
  !insertmacro FolderOfUninstallEntry ${root} ${key}
  StrCpy $1 ${kind}
  Call PutIntoEditor
!macroend
!macro ServeEditors
  !insertmacro ServeEditor HKLM "Shotcut" shotcut
  !insertmacro ServeEditor HKCU "Shotcut" shotcut
  !insertmacro ServeEditor HKLM "Kdenlive" kdenlive
  !insertmacro ServeEditor HKCU "Kdenlive" kdenlive
!macroend

; --- Sections -------------------------------------------------------------

Section "korvex.exe, the command-line tool" SectionTool
  SectionIn RO
  ; An earlier install is undone first, by its own uninstaller and log, so
  ; that the new log lists all that is korvex's.
  ReadRegStr $R3 SHCTX "${REGKEY}" "Install_Dir"
  ${If} $R3 != ""
  ${AndIf} ${FileExists} "$R3\uninstall.exe"
    ExecWait '"$R3\uninstall.exe" /S /$MultiUser.InstallMode _?=$R3'
    Delete "$R3\uninstall.exe"
    RMDir "$R3"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; The log is the uninstaller's list; written first, so that even an
  ; interrupted install can be undone.
  FileOpen $Log "$INSTDIR\${LOG}" w
  File "${STAGE}/korvex.exe"
  File "${STAGE}/korvex.auf"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr SHCTX "${REGKEY}" "Install_Dir" "$INSTDIR"
  WriteRegStr SHCTX "${REGKEY}" "Install_Mode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "korvex ${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "The korvex authors"
  WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\korvex.exe"
  WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode'
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Add korvex.exe to the PATH" SectionPath
  ; The user's own PATH, or the machine's for all users.
  ${If} $MultiUser.InstallMode == AllUsers
    ReadRegStr $0 HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path"
  ${Else}
    ReadRegStr $0 HKCU "Environment" "Path"
  ${EndIf}
  ${StrRep} $1 ";$0;" ";$INSTDIR;" ""
  ${If} $1 == ";$0;"
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    ${If} $MultiUser.InstallMode == AllUsers
      WriteRegExpandStr HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path" "$0"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" "$0"
    ${EndIf}
    ; The entry as written, which the uninstaller takes out again.
    WriteRegStr SHCTX "${REGKEY}" "PathEntry" "$INSTDIR"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Section "The filter in Shotcut and Kdenlive" SectionEditors
  StrCpy $Editors ""
  ; Both views: a 64-bit editor's entry, and one written by a 32-bit
  ; installer into the 32-bit view.
  SetRegView 64
  !insertmacro ServeEditors
  SetRegView 32
  !insertmacro ServeEditors
  SetRegView 64
  StrCpy $0 $EditorDir
  StrCpy $1 ""
  Call PutIntoEditor
SectionEnd

Section "-close the log"
  FileClose $Log
SectionEnd

LangString DESC_SectionTool ${LANG_ENGLISH} "korvex.exe and its module korvex.auf."
LangString DESC_SectionPath ${LANG_ENGLISH} "So that korvex runs from any folder in cmd.exe and PowerShell."
LangString DESC_SectionEditors ${LANG_ENGLISH} "The native MLT filter and the frei0r plug-in, with Korvex Sharpen in the editors' filter lists."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionTool} $(DESC_SectionTool)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} $(DESC_SectionPath)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionEditors} $(DESC_SectionEditors)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "korvex needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ; MultiUser.nsh sets its own default folder: /D= wins over it.
  StrCpy $R1 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $R1 != ""
    StrCpy $INSTDIR $R1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/EDITOR=" $EditorDir
  ${StrRep} $EditorDir $EditorDir '"' ""
  ClearErrors
  ${GetOptions} $R0 "/NOPATH" $R2
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPath} 0
  ${EndIf}
FunctionEnd

Function EditorPagePre
  ${IfNot} ${SectionIsSelected} ${SectionEditors}
    Abort
  ${EndIf}
FunctionEnd

; --- The uninstaller --------------------------------------------------------

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Uninstall"
  ; The files the log names, then the folders it made, deepest first: a
  ; folder goes only once empty, so each pass frees its parent for the next.
  ClearErrors
  FileOpen $0 "$INSTDIR\${LOG}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileReadUTF16LE $0 $1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${UnStrRep} $1 $1 "$\r" ""
      ${UnStrRep} $1 $1 "$\n" ""
      StrCpy $2 $1 2
      StrCpy $3 $1 "" 2
      ${If} $2 == "F "
        Delete "$3"
      ${EndIf}
    ${Loop}
    ${For} $4 1 8
      FileSeek $0 0 SET
      ${Do}
        ClearErrors
        FileReadUTF16LE $0 $1
        ${If} ${Errors}
          ${Break}
        ${EndIf}
        ${UnStrRep} $1 $1 "$\r" ""
        ${UnStrRep} $1 $1 "$\n" ""
        StrCpy $2 $1 2
        StrCpy $3 $1 "" 2
        ${If} $2 == "D "
          RMDir "$3"
        ${EndIf}
      ${Loop}
    ${Next}
    FileClose $0
  ${EndIf}

  ; Our entry in the PATH, wherever it now stands in it.
  ReadRegStr $5 SHCTX "${REGKEY}" "PathEntry"
  ${If} $5 != ""
    ${If} $MultiUser.InstallMode == AllUsers
      ReadRegStr $0 HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path"
    ${Else}
      ReadRegStr $0 HKCU "Environment" "Path"
    ${EndIf}
    ${UnStrRep} $1 ";$0;" ";$5;" ";"
    StrCpy $1 $1 "" 1
    StrCpy $1 $1 -1
    ${If} $MultiUser.InstallMode == AllUsers
      ${If} $1 == ""
        DeleteRegValue HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path"
      ${Else}
        WriteRegExpandStr HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path" "$1"
      ${EndIf}
    ${Else}
      ${If} $1 == ""
        DeleteRegValue HKCU "Environment" "Path"
      ${Else}
        WriteRegExpandStr HKCU "Environment" "Path" "$1"
      ${EndIf}
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}

  DeleteRegKey SHCTX "${UNINSTKEY}"
  DeleteRegKey SHCTX "${REGKEY}"
  Delete "$INSTDIR\korvex.exe"
  Delete "$INSTDIR\korvex.auf"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${LOG}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
