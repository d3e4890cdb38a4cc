#!/bin/sh
# Installs an update of Ombrix. Started by the back end just before it ends,
# from the update cache, with three arguments, each between double quotes:
# the new version, the mount point of the attached update image and the
# folder that holds Ombrix.app (the install path).
#
# It waits until the old front end and back end have ended, copies the
# image's Ombrix.app beside the installed one, swaps the two (the old one is
# kept until the new one is complete, and put back if the swap fails),
# detaches the image and starts the new Ombrix. The helper app beside this
# script shows "Installing…" meanwhile and says so plainly when it fails.

unquote() {
    value=$1
    value=${value#\"}
    value=${value%\"}
    printf '%s' "$value"
}

version=$(unquote "$1")
mount=$(unquote "$2")
apps=$(unquote "$3")
here=$(cd "$(dirname "$0")" && pwd)
log="$here/appupdate.log"
installed="$apps/Ombrix.app"
helper="$here/Ombrix Updater.app/Contents/MacOS/OmbrixUpdater"

say() {
    printf '%s appupdate.sh: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*" >>"$log"
}

# The system's tool, or off macOS the stand-in of the bundle's Helpers.
tool() {
    if [ -n "$OMBRIX_TOOLS_DIR" ] && [ -x "$OMBRIX_TOOLS_DIR/$1" ]; then
        printf '%s' "$OMBRIX_TOOLS_DIR/$1"
    elif [ "$(uname)" != Darwin ] &&
        [ -x "$installed/Contents/Resources/Ombrix4Mac.app/Contents/Helpers/$1" ]; then
        printf '%s' "$installed/Contents/Resources/Ombrix4Mac.app/Contents/Helpers/$1"
    else
        printf '%s' "$1"
    fi
}

# Waits until the old front end and back end have ended: the back end ends
# right after starting this script, the front end once it has seen that the
# update is ready. False when they are still running after a minute.
old_programs_ended() {
    waited=0
    while pgrep -f -- "$installed/Contents/" >/dev/null 2>&1; do
        [ "$waited" -ge 120 ] && return 1
        sleep 0.5
        waited=$((waited + 1))
    done
    return 0
}

# A failed update leaves the user with the Ombrix they had, running: once
# the old programs have ended, the installed version is started again.
# fail REASON TEXT: REASON is the word the helper app shows the user's text
# for; TEXT goes to the log.
helper_pid=
staging=
still_running=
fail() {
    reason=$1
    shift
    say "failed: $*"
    [ -n "$staging" ] && rm -rf "$staging"
    [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null
    "$(tool hdiutil)" detach "$mount" >>"$log" 2>&1
    if [ "$still_running" != yes ] && old_programs_ended &&
        [ -x "$installed/Contents/MacOS/Ombrix" ]; then
        "$(tool open)" "$installed" >>"$log" 2>&1 && say "started the installed version again"
    fi
    [ -x "$helper" ] && "$helper" --failed "$reason" >/dev/null 2>&1 &
    exit 1
}

say "installing version $version from '$mount' into '$apps'"
[ -d "$apps" ] || fail no-folder "The folder '$apps' does not exist."
new="$mount/Ombrix.app"
[ -x "$new/Contents/MacOS/Ombrix" ] || fail no-app "The update image holds no Ombrix.app."

# "Installing…" shows from here on, while the old programs end and the
# new version is copied; an image refused above says only why.
if [ -x "$helper" ]; then
    "$helper" --installing "$version" >/dev/null 2>&1 &
    helper_pid=$!
fi

# The old programs end first.
if ! old_programs_ended; then
    still_running=yes
    fail still-running "Ombrix is still running; quit it and try the update again."
fi

staging="$apps/.Ombrix-update-$$.app"
previous="$apps/.Ombrix-previous-$$.app"
cp -pR "$new" "$staging" || fail copy-failed "The new version could not be copied into '$apps'."
if [ -e "$installed" ]; then
    mv "$installed" "$previous" || fail move-failed "The installed version could not be moved aside."
fi
if ! mv "$staging" "$installed"; then
    [ -e "$previous" ] && mv "$previous" "$installed"
    fail place-failed "The new version could not be put in place."
fi
staging=
rm -rf "$previous"
say "installed"

"$(tool hdiutil)" detach "$mount" >>"$log" 2>&1 || say "could not detach '$mount'"
[ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null
"$(tool open)" "$installed" >>"$log" 2>&1 || fail start-failed "The new version could not be started."
say "started the new version"
exit 0
