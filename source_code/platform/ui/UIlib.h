// The control library in one include.
#pragma once

#include "platform/ui/UIDefs.h"
#include "platform/ui/UIString.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UIWin32.h"
#include "platform/ui/UIDragDrop.h"
#include "platform/ui/UITray.h"
#include "platform/ui/UIClipboard.h"
