; The Windows installer: Program Files, a Start menu shortcut, "Shred with
; Zentrill" on files and folders and on the Recycle Bin in Explorer, "Send
; to", an entry in Programs and Features, and an uninstaller that takes back
; exactly these.
; Built by scripts/release.sh:
;   makensis -DZT_STAGE=DIR -DZT_OUTFILE=FILE -DZT_ICON=ICO -DZT_PRODUCT=NSH installer.nsi
; DIR holds zentrill.exe and README.txt with their release file times.

Unicode true
!include "${ZT_PRODUCT}"
!include "LogicLib.nsh"
!include "x64.nsh"

!define ZT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrill"
; HKLM\Software\Classes is what Explorer reads for every user.
!define ZT_FILE_VERB "Software\Classes\*\shell\Zentrill"
!define ZT_FOLDER_VERB "Software\Classes\Directory\shell\Zentrill"
; The Recycle Bin's own menu: the bin is a shell folder with no path of its
; own, so its verb starts the program with the switch that lists it.
!define ZT_BIN_CLASS "Software\Classes\CLSID\{645FF040-5081-101B-9F08-08002B30309D}"
!define ZT_BIN_VERB "${ZT_BIN_CLASS}\shell\Zentrill"

Name "Zentrill ${ZT_VERSION}"
OutFile "${ZT_OUTFILE}"
InstallDir "$PROGRAMFILES\Zentrill"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${ZT_ICON}"
UninstallIcon "${ZT_ICON}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${ZT_VERSION_QUAD}"
VIFileVersion "${ZT_VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Zentrill"
VIAddVersionKey /LANG=1033 "ProductVersion" "${ZT_VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${ZT_VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Zentrill ${ZT_VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${ZT_PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${ZT_COPYRIGHT}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "zentrill-${ZT_VERSION}-setup.exe"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The program is 32-bit, but Explorer on a 64-bit Windows reads the 64-bit
; view of the registry.
!macro ZT_REGISTRY_VIEW
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

; A verb whose command line quotes the chosen path; Explorer starts one
; process for each selected item, and the running window gathers them.
!macro ZT_WRITE_VERB KEY
  WriteRegStr HKLM "${KEY}" "" "Shred with Zentrill"
  WriteRegStr HKLM "${KEY}" "Icon" '"$INSTDIR\zentrill.exe",0'
  ; Offered however many items are selected, not only up to fifteen.
  WriteRegStr HKLM "${KEY}" "MultiSelectModel" "Player"
  WriteRegStr HKLM "${KEY}\command" "" '"$INSTDIR\zentrill.exe" "%1"'
!macroend

Section "Zentrill"
  SetShellVarContext all
  !insertmacro ZT_REGISTRY_VIEW
  SetOutPath "$INSTDIR"
  File "${ZT_STAGE}\zentrill.exe"
  File "${ZT_STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Zentrill.lnk" "$INSTDIR\zentrill.exe" "" "$INSTDIR\zentrill.exe" 0
  ; Send to is a folder of the user who installs; there is no common one.
  SetShellVarContext current
  CreateShortcut "$SENDTO\Zentrill.lnk" "$INSTDIR\zentrill.exe" "" "$INSTDIR\zentrill.exe" 0
  SetShellVarContext all

  !insertmacro ZT_WRITE_VERB "${ZT_FILE_VERB}"
  !insertmacro ZT_WRITE_VERB "${ZT_FOLDER_VERB}"
  WriteRegStr HKLM "${ZT_BIN_VERB}" "" "Shred with Zentrill"
  WriteRegStr HKLM "${ZT_BIN_VERB}" "Icon" '"$INSTDIR\zentrill.exe",0'
  WriteRegStr HKLM "${ZT_BIN_VERB}\command" "" '"$INSTDIR\zentrill.exe" /RecycleBin'

  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "DisplayName" "Zentrill"
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "DisplayVersion" "${ZT_VERSION}"
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "Publisher" "${ZT_PUBLISHER}"
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "URLInfoAbout" "${ZT_URL}"
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\zentrill.exe",0'
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${ZT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${ZT_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${ZT_UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${ZT_UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Takes back what the section above made, and nothing else: the program's own
; settings key under each user (HKCU\Software\Zentrill) stays.
Section "Uninstall"
  SetShellVarContext all
  !insertmacro ZT_REGISTRY_VIEW
  Delete "$SMPROGRAMS\Zentrill.lnk"
  SetShellVarContext current
  Delete "$SENDTO\Zentrill.lnk"
  SetShellVarContext all

  DeleteRegKey HKLM "${ZT_FILE_VERB}"
  DeleteRegKey HKLM "${ZT_FOLDER_VERB}"
  DeleteRegKey HKLM "${ZT_BIN_VERB}"
  DeleteRegKey HKLM "${ZT_UNINSTALL_KEY}"
  ; The verbs' parents, which a fresh system may not have had: gone only when
  ; nothing is left in them, neither a key nor a value.
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\*\shell"
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\Directory\shell"
  DeleteRegKey /ifempty /ifnovalues HKLM "Software\Classes\Directory"
  DeleteRegKey /ifempty /ifnovalues HKLM "${ZT_BIN_CLASS}\shell"
  DeleteRegKey /ifempty /ifnovalues HKLM "${ZT_BIN_CLASS}"

  Delete "$INSTDIR\zentrill.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a file someone put there is not ours to remove.
  RMDir "$INSTDIR"
SectionEnd
