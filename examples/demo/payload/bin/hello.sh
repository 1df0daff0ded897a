#!/bin/sh
# The demo's started program: greets and leaves a note beside itself to show that it ran.
echo "Привет! Демонстрационная программа запущена."
echo "started by the demo installer" > started.txt
