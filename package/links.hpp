#pragma once
// Web addresses and bundle identifiers a package's manifest names: build settings, each
// overridable with a compiler definition of the same name.
#ifndef TAVIK_FORMAT_DESCRIPTION_URL
#define TAVIK_FORMAT_DESCRIPTION_URL "https://kestrin.app/tavik/TAVIK-FORMAT.md"
#endif
#ifndef TAVIK_MAKER_URL
#define TAVIK_MAKER_URL "https://kestrin.app"
#endif
#ifndef TAVIK_BUNDLE_ID
#define TAVIK_BUNDLE_ID "app.kestrin.tavik"
#endif
#ifndef TAVIK_VLC_DOWNLOAD_URL
#define TAVIK_VLC_DOWNLOAD_URL "https://www.videolan.org/vlc/"
#endif
#ifndef TAVIK_VLC_BUNDLE_ID
#define TAVIK_VLC_BUNDLE_ID "org.videolan.vlc"
#endif
#ifndef TAVIK_WORD_BUNDLE_ID
#define TAVIK_WORD_BUNDLE_ID "com.microsoft.Word"
#endif
