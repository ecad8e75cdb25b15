#pragma once
// Where the desktop releases live on GitHub: build settings.
#ifndef TAVIK_GITHUB_API_HOST
#define TAVIK_GITHUB_API_HOST "api.github.com"
#endif
#ifndef TAVIK_GITHUB_WEB_HOST
#define TAVIK_GITHUB_WEB_HOST "github.com"
#endif
// The repository asked when TAVIK_RELEASES_REPO is unset.
#ifndef TAVIK_DEFAULT_RELEASES_REPO
#define TAVIK_DEFAULT_RELEASES_REPO "kestrin-app/kestrin-desktop"
#endif
