// The error toast of the main window as the widgets of this folder reach it.
#pragma once

#include <string>

// Shows text as an error toast on the main window's toast bar.
void showMainErrorToast(const std::wstring& text);
