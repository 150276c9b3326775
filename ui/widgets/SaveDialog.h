// The file save dialog: remembers the name chosen last and offers it again, and asks nothing
// before an existing file is replaced.
#pragma once

#include "ui/widgets/FileDialog.h"

using SaveDialog = FileDialog<FileDialogMode::Save>;
