// The character shader pair the graphics tiers switch between (CharacterToon).
Shader "CharacterToon" { }
