// libgcrypt, which hashes (SHA-256) and checks (CRC-32) here, must be set up
// once, before its first use, and by one thread: two set-ups running at once
// leave it refusing every call. Everything that uses it calls this first.
#pragma once

// Sets libgcrypt up on the first call (without secure memory, which only
// keys need); later calls, from any thread, wait for that one.
void SetUpGcrypt();
