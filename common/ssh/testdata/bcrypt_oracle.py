#!/usr/bin/env python3
"""bcrypt-pbkdf by python3-bcrypt (bcrypt.kdf), for the tests: each input line holds
"<password hex> <salt hex> <rounds> <length>", each output line the derived key in hex.
With the argument "probe" it only checks that the module is there."""
import sys
import warnings

import bcrypt

warnings.simplefilter("ignore")  # bcrypt.kdf warns about few rounds: the tests use few on purpose
if sys.argv[1:] == ["probe"]:
    sys.exit(0)
for line in sys.stdin:
    password, salt, rounds, length = line.split()
    key = bcrypt.kdf(bytes.fromhex(password), bytes.fromhex(salt), int(length), int(rounds),
                     ignore_few_rounds=True)
    print(key.hex())
