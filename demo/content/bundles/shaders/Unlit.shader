// The demo's unlit shader.
Shader "Demo/Unlit" { }
