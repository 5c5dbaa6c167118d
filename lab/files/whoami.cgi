#!/bin/sh
# The ISP web host's "who is asking" page: the source address it sees.
printf 'Content-Type: text/plain\r\n\r\n%s\n' "$REMOTE_ADDR"
