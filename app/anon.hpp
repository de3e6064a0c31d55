// The anonymised display: on exactly when the environment variable VORNELOK_ANON is "1". Read
// anew by every command that anonymises its answer or guards an edit, never cached.
#pragma once

namespace vornelok::anon {

bool enabled();

}  // namespace vornelok::anon
