#pragma once
// The common helpers every module uses.

#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/SystemInfo.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"
