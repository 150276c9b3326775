// The file open dialog: offers the folder of the file chosen last.
#pragma once

#include "FileDialog.h"

using OpenDialog = FileDialog<FileDialogMode::Open>;
