; The Windows installer, made by scripts/package-windows with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=... -DSTAGE=<the program's folder> -DICON=<.ico> -DOUTFILE=<.exe>
; Installs for the current user (no administrator rights): the program into
; %LOCALAPPDATA%\Programs\Migração Multi-Banco, a Start-menu entry, an uninstaller; and, as the Debian
; package's launcher does, the working folder %USERPROFILE%\Migração Multi-Banco with "dados", the icon
; and the example files in "exemplos" (copied only when nothing of that name is there). The entry starts
; the program in that folder. The uninstaller removes the program and the entry, never the working folder:
; it holds the user's data.
; A 64-bit installer, like the program (Wine here has no 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "Migração Multi-Banco"
!define EXE "migracao-multibanco.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\migracao-multibanco"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
InstallDirRegKey HKCU "Software\migracao-multibanco" "InstallDir"
RequestExecutionLevel user
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1046 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${NAME}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Equipe Migração Multi-Banco, licença MIT"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\desinstalar.exe"

  StrCpy $0 "$PROFILE\${NAME}"
  CreateDirectory "$0\dados"
  IfFileExists "$0\icone.png" +2 0
    CopyFiles /SILENT "$INSTDIR\icone.png" "$0\icone.png"
  IfFileExists "$0\exemplos" +3 0
    CreateDirectory "$0\exemplos"
    CopyFiles /SILENT "$INSTDIR\exemplos\*" "$0\exemplos"

  ; The entry's working folder is the output path at the time it is made.
  SetOutPath "$0"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "Software\migracao-multibanco" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Equipe Migração Multi-Banco"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${NAME}.lnk"
  ; Only what the installer put there, in case the folder was chosen to be a shared one.
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\icone.png"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE"
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\exemplos"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\migracao-multibanco"
SectionEnd
