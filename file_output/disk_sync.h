#pragma once

// The writer's one way to the disk: every sync it asks for (the temporary file before its
// rename, the folder after it) is a call of sync_to_disk. The library's definition, in
// disk_sync.cpp alone, is the one the programs get; the tests link a definition of their own,
// which the linker then takes instead, so that they see each sync and when it comes.

// Makes what was written to the open file or folder `descriptor` reach the disk: fsync, or
// _commit on Windows. Returns whether it did.
bool sync_to_disk(int descriptor);
