// The program's own URI scheme: the page, served from memory.
//
// "vidora://app/<file>" answers with the page file of that path from the
// application context; anything else fails to load. Requests arrive on the
// main thread and are answered at once.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/desktop/app_context.h"

namespace vidora::desktop {

/// Registers the scheme with `web_context`; `app_context` must outlive it.
void register_page_scheme(WebKitWebContext* web_context, const AppContext& app_context);

}  // namespace vidora::desktop
