; The tool's Windows installer: per-machine into Program Files, Start-menu and desktop
; shortcuts, and an uninstaller that removes exactly the files it put there.
; makensis -DVERSION=1.0.0 -DSOURCE=dir -DICON=icon.ico -DOUTFILE=setup.exe installer.nsi
; A 64-bit installer for a 64-bit program: it runs where the program can.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "店铺电脑收银系统-辅助工具"
!define FOLDER "Pelmora收银入库盘点"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pelmora-tool"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Pelmora\pelmora-tool"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© Pelmora"

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !include "${SOURCE}\..\install_files.nsh"
  ; The shop's till file (made by the service's till-file) that stands beside setup.exe goes
  ; beside the program, where the tool reads it at start: one file, and the till knows the
  ; service and trusts its CA, with a silent install too.
  IfFileExists "$EXEDIR\pelmora-tool.ini" 0 +2
    CopyFiles /SILENT "$EXEDIR\pelmora-tool.ini" "$INSTDIR\pelmora-tool.ini"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${FOLDER}"
  CreateShortcut "$SMPROGRAMS\${FOLDER}\${PRODUCT}.lnk" "$INSTDIR\pelmora-tool.exe"
  CreateShortcut "$SMPROGRAMS\${FOLDER}\卸载.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\pelmora-tool.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Pelmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pelmora-tool.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !include "${SOURCE}\..\uninstall_files.nsh"
  Delete "$INSTDIR\pelmora-tool.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  Delete "$SMPROGRAMS\${FOLDER}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${FOLDER}\卸载.lnk"
  RMDir "$SMPROGRAMS\${FOLDER}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
