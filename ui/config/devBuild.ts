// Whether this interface was built for development (the vite dev server, or a build with
// TAVIK_DEV_BUILD set, as the core's own development build is). A product build replaces the flag
// with false, and the tools behind it drop out of its bundle.
declare const __TAVIK_DEV_BUILD__: boolean;

export const IS_DEV_BUILD: boolean = __TAVIK_DEV_BUILD__;
