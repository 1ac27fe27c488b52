// The demo's sprite shader: the engine draws it as its default sprite program.
Shader "Demo/Sprite" { }
