"""Scratch folders for the tests: each test case writes into a folder of its own,
emptied first, so that nothing an earlier run left behind can pass for output."""
import os
import shutil


def emptied_folder(folder):
    """`folder` made again with nothing in it; returns it."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def fresh_folder(parent, name):
    return emptied_folder(os.path.join(parent, name))


def path_in(folder, name):
    """The path of `name` in `folder`, which is made if it is missing (and kept if not)."""
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)
