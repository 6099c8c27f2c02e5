@echo off
rem convert-all.bat: converts every message file and script text in its own
rem folder with KALVO, so that a translator can start it from Explorer.
rem
rem Put it in one folder with the game's font file, the conversion table and
rem the .msg files; kalvo.exe is looked for beside it first, then on PATH.
rem Then double-click it, or start it from cmd.exe. Each start:
rem   - turns every script text X.txt into the message file X.new
rem     (rename X.new to X.msg to give it to the game);
rem   - turns every message file X.msg that has no X.txt beside it yet into
rem     the script text X.txt.
rem So the first start makes the scripts, and after editing, the next start
rem makes the .new files; an edited script is never replaced by a new one.
rem Each file is converted in a run of its own, so that a fault in one file
rem does not keep the others from being converted. At the end it names each
rem file that failed with its message; a failed file's old output (an X.new
rem from an earlier start) is left as it was and is named too, as it does not
rem hold the script's latest edits. Started by double-click, it waits for a
rem key at the end, so that its window stays open to be read.

setlocal

rem The font file and the conversion table: change these names where the
rem game's files are called otherwise.
set "FONT=font.bin"
set "TABLE=table.tbl"

cd /d "%~dp0"

set "KALVO=%~dp0kalvo.exe"
if not exist "%KALVO%" for %%P in (kalvo.exe) do set "KALVO=%%~$PATH:P"
if not defined KALVO (
  echo kalvo.exe was found neither beside convert-all.bat nor on PATH.
  set FAILED=1
  goto :end
)
if not exist "%FONT%" (
  echo The font file "%FONT%" is not in this folder: put it here, or change FONT in convert-all.bat.
  set FAILED=1
  goto :end
)
if not exist "%TABLE%" (
  echo The table file "%TABLE%" is not in this folder: put it here, or change TABLE in convert-all.bat.
  set FAILED=1
  goto :end
)

set CONVERTED=0
set FAILED=0
rem Each run's output, read for its last line when it fails, and the list of
rem failed files, shown at the end.
set "LOG=%TEMP%\convert-all-%RANDOM%%RANDOM%"
set "FAILURES=%LOG%-failed.log"
set "LAST=%LOG%-last.log"
set "LOG=%LOG%.log"
if exist "%FAILURES%" del "%FAILURES%"
rem The scripts first, so that a script made by this start is not converted
rem back in the same start. The extension test keeps out names such as
rem X.txt2, which a pattern can match through the file's short name.
for %%F in (*.txt) do if /i "%%~xF"==".txt" call :convert "%%F"
for %%F in (*.msg) do if /i "%%~xF"==".msg" if not exist "%%~nF.txt" call :convert "%%F"
echo.
echo convert-all: %CONVERTED% converted, %FAILED% failed
if not "%FAILED%"=="0" (
  echo Failed:
  if exist "%FAILURES%" type "%FAILURES%"
  echo A failed file's old output was left as it was. Fix the file and start convert-all.bat again.
)
for %%T in ("%LOG%" "%FAILURES%" "%LAST%") do if exist %%T del %%T

:end
rem Explorer starts a batch file by its full path; a prompt mostly by its name.
if /i "%~0"=="%~f0" pause
if not "%FAILED%"=="0" exit /b 1
exit /b 0

:convert
rem KALVO prints the same bytes into the log as onto the console: the log is
rem shown as it is once the run ends.
"%KALVO%" "%FONT%" "%TABLE%" %1 >"%LOG%"
set STATUS=%ERRORLEVEL%
type "%LOG%"
if "%STATUS%"=="0" (
  set /a CONVERTED+=1
  exit /b
)
set /a FAILED+=1
rem The message is the run's last line that is not empty: each line of the
rem log replaces the one before in the file LAST. FOR variables print names
rem and messages holding & < > | ! as they are.
if exist "%LAST%" del "%LAST%"
for %%N in (%1) do for /f "usebackq delims=" %%L in ("%LOG%") do >"%LAST%" echo   %%~nxN: %%L
if not exist "%LAST%" for %%N in (%1) do >"%LAST%" echo   %%~nxN
type "%LAST%" >>"%FAILURES%"
if /i "%~x1"==".txt" if exist "%~dpn1.new" for %%N in (%1) do >>"%FAILURES%" echo     %%~nN.new, from an earlier start, was left as it was: it does not hold these edits; do not ship it.
exit /b
