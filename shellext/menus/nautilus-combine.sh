#!/bin/sh
# GNOME Files runs this in the shown folder with the selected files as arguments.
exec @SCRIPT_LAUNCHER@ m "$@"
