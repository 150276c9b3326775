// The file open dialog: offers the folder of the file chosen last.
#pragma once

#include "ui/widgets/FileDialog.h"

using OpenDialog = FileDialog<FileDialogMode::Open>;
