@echo Hello from the installed program!
