"""Scratch folders for the tests: each test case writes into a folder of its own,
emptied first, so that nothing an earlier run left behind can pass for output."""
import os
import shutil


def fresh_folder(parent, name):
    folder = os.path.join(parent, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder
