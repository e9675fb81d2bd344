#pragma once
// Every type and record that crosses the function tables. Records keep their
// fields in the documented order; their 64-bit sizes are pinned where defined.

#include "core/hft/VqBaseTypes.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqErrorRecords.h"
#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqFileTypes.h"
#include "core/hft/VqProgressTypes.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDTypes.h"
#include "core/hft/VqPDSysFontTypes.h"
#include "core/hft/VqPDPageEditTypes.h"
#include "core/hft/VqPDActionTypes.h"
#include "core/hft/VqPDAnnotTypes.h"
#include "core/hft/VqPDTextTypes.h"
#include "core/hft/VqSecurityTypes.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqNotificationTypes.h"
#include "core/hft/VqAVTypes.h"
