#!/usr/bin/env python3
"""Runs scripts/check-layers over a small source tree whose codes folders include one
another both ways: it names every include that runs up the codes folders' order or
comes from or goes to a folder with no place in it, and passes those that run down."""
import sys

import checktree

FILES = {
    "platform/Clock.h": "",
    "core/Store.h": '#include "platform/Clock.h"\n',
    "codes/model/Account.h": '#include "core/Store.h"\n',
    # Down the order, and within one folder: allowed.
    "codes/vault/Vault.h": '#include "codes/model/Account.h"\n',
    "codes/backup/Backup.h": '#include "codes/model/Account.h"\n',
    "codes/icons/Icon.h": '#include "codes/model/Account.h"\n',
    "codes/store/Store.h": '#include "codes/vault/Vault.h"\n#include "codes/store/Paste.h"\n',
    "codes/store/Paste.h": "",
    "codes/adding/Flow.h": '#include "codes/store/Store.h"\n',
    "codes/views/List.h": '#include "codes/adding/Flow.h"\n#include "codes/icons/Icon.h"\n',
    # Up the order: the model reaches the store, and the vault the views.
    "codes/model/Review.cpp": '#include "codes/store/Paste.h"\n',
    "codes/vault/Sync.cpp": '#include "codes/views/List.h"\n',
    # Two folders of the same rank, one way only: allowed.
    "codes/backup/Seal.cpp": '#include "codes/icons/Icon.h"\n',
    # A file loose in codes/, and a folder the order does not know.
    "codes/Loose.h": '#include "codes/model/Account.h"\n',
    "codes/extra/Thing.h": '#include "codes/model/Account.h"\n',
    "codes/adding/Uses.cpp": '#include "codes/extra/Thing.h"\n',
    # Another subsystem has no order among its folders.
    "deploys/platforms/Api.h": "",
    "deploys/Watch.h": '#include "deploys/platforms/Api.h"\n#include "codes/views/List.h"\n',
}

EXPECTED = [
    'codes/Loose.h: codes/ has no place in the order of codes/',
    'codes/adding/Uses.cpp: "codes/extra/Thing.h" is in a folder with no place in the order of codes/',
    'codes/extra/Thing.h: codes/extra/ has no place in the order of codes/',
    'codes/model/Review.cpp: "codes/store/Paste.h" is in a folder above codes/model/',
    'codes/vault/Sync.cpp: "codes/views/List.h" is in a folder above codes/vault/',
]


def main():
    returncode, lines, stderr = checktree.run_over_tree("check-layers", FILES)
    # The upward includes also close folder cycles; those lines are the cycle check's own.
    found = sorted(line for line in lines
                   if not line.startswith("folder cycle") and not line.endswith("break the layers."))
    return checktree.verdict(returncode, found, EXPECTED, stderr)


if __name__ == "__main__":
    sys.exit(main())
