// Resource id of the updater executable carried inside the launcher.
#pragma once
#define NORBECK_UPDATER_IMAGE 101
